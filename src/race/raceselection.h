#pragma once

#include "race/race.h"

namespace mirvek {

class TdmdQX;
class Messenger;
class TErrorLog;

/**
 * Contents of the selection lists of the race screens, as plain data: the
 * item texts and, in the same order, the codes they stand for. Every list but
 * the bet-type list starts with an empty item (code "").
 */

/** Courses of a voting area ("中央", "地方", "南関東", "南関東以外の地方", or "" for all); the empty item is selected.
 */
SelectionList courseSelectionList(TdmdQX *database, const QString &votingArea, Messenger *messenger, TErrorLog *log);
SelectionList votingAreaSelectionList();
/** 略名(8文字) of every 競走種別コード row. */
SelectionList raceTypeSelectionList(TdmdQX *database, Messenger *messenger, TErrorLog *log);
SelectionList conditionSelectionList();
/** 名称 of every 重量種別コード row. */
SelectionList weightTypeSelectionList(TdmdQX *database, Messenger *messenger, TErrorLog *log);
SelectionList trackSelectionList();
/** "単勝" .. "３連単" without an empty item: position + 1 is the bet type. */
SelectionList betTypeSelectionList();
/** "芝", "ダート", "障害" for track kinds 1..3, "＊" for any other. */
QString trackKindName(int trackKind);

} // namespace mirvek
