/*
 * Builds the choices of the race screens as parallel lists, where the text at a position belongs
 * to the code at the same position. Some lists are read from the code database through
 * readCodeTable, which reports failure by throwing; its callers catch that, log it and still
 * return a list. The others come from literals and need no database. Code that adds an entry has
 * to append to both lists together.
 */
#include "race/raceselection.h"

#include "app/codes.h"
#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"

#include <stdexcept>

namespace mirvek {

namespace {

// Gives texts and codes one entry each, so that positions stay aligned when rows are appended
// afterwards.
SelectionList withEmptyItem()
{
    SelectionList l;
    l.items << QString();
    l.codes << QString();
    return l;
}

// Compares codes as text, not as numbers, so two characters are expected: "9" sorts above "84" and
// would be refused. The exclusions come before the area test and therefore hold whatever the area
// is. Code "44" counts as 南関東 and is thus left out of 南関東以外の地方.
bool courseListed(const QString &code, const QString &area)
{
    static const QStringList never { QStringLiteral("31"), QStringLiteral("32"), QStringLiteral("33"),
        QStringLiteral("34"), QStringLiteral("37"), QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("40"),
        QStringLiteral("41"), QStringLiteral("49"), QStringLiteral("53"), QStringLiteral("56"), QStringLiteral("57"),
        QStringLiteral("58"), QStringLiteral("59"), QStringLiteral("60"), QStringLiteral("61"), QStringLiteral("80"),
        QStringLiteral("81"), QStringLiteral("82"), QStringLiteral("84") };
    if (code > QLatin1String("84") || never.contains(code))
        return false;
    const bool central = isCentralCourse(code);
    const bool minamiKanto = code >= QLatin1String("42") && code <= QLatin1String("45");
    if (area == QStringLiteral("中央"))
        return central;
    if (area == QStringLiteral("地方"))
        return !central;
    if (area == QStringLiteral("南関東"))
        return minamiKanto;
    if (area == QStringLiteral("南関東以外の地方"))
        return !central && !minamiKanto;
    // An empty or unknown area text applies no area filter.
    return true;
}

// Rows of a code table as (code, text) in key order.
bool readCodeTable(TdmdQX *database, const QString &sql, SelectionList &list)
{
    // A missing or closed database is thrown rather than returned as false, because false means
    // that the table was read and had no rows.
    if (!database || !database->code().isOpen())
        throw std::runtime_error("code database not open");
    SqliteStatement st = database->code().prepare(sql);
    if (!st.isValid())
        throw std::runtime_error(database->code().lastError().toStdString());
    bool any = false;
    for (;;) {
        const SqliteStatement::Step step = st.step();
        if (step == SqliteStatement::Step::Error)
            throw std::runtime_error(database->code().lastError().toStdString());
        if (step != SqliteStatement::Step::Row)
            break;
        any = true;
        // Column 0 must be the code and column 1 the text, so a SELECT passed in has to keep that
        // order. Rows are appended as they arrive: if a later step fails, those read so far stay
        // in the caller's list.
        list.codes << st.columnText(0);
        list.items << st.columnText(1);
    }
    return any;
}

// An empty table is reported through the messenger, a failure only through the log. Either way the
// caller gets at least the blank item, and after a failure in mid-read also the rows fetched
// before it.
SelectionList codeTableList(TdmdQX *database, const QString &sql, const QString &emptyMessage, const QString &process,
    Messenger *messenger, TErrorLog *log)
{
    SelectionList list = withEmptyItem();
    try {
        // The read stands first in the condition so that it runs even when no messenger is given.
        if (!readCodeTable(database, sql, list) && messenger)
            messenger->warning(emptyMessage);
    } catch (const std::exception &e) {
        if (log)
            log->error(rc::Unexpected, process, QString(), QString::fromUtf8(e.what()));
    }
    return list;
}

} // namespace

SelectionList courseSelectionList(TdmdQX *database, const QString &votingArea, Messenger *messenger, TErrorLog *log)
{
    // Rows go into a separate list first, so a read that fails half-way leaves the returned one
    // with just its blank item.
    SelectionList all = withEmptyItem();
    SelectionList list = withEmptyItem();
    list.selected = 0;
    try {
        if (!readCodeTable(database,
                QStringLiteral(
                    "SELECT \"競馬場コード\", \"場略名(3文字)\" FROM \"競馬場コード\" ORDER BY \"競馬場コード\""),
                all)) {
            if (messenger)
                messenger->warning(QStringLiteral("競馬場マスタがありません"));
            return list;
        }
        // Starts at 1 because position 0 is the source's own blank item; with no area given,
        // courseListed would accept it and the result would open with two blanks.
        for (qsizetype i = 1; i < all.codes.size(); ++i) {
            if (!courseListed(all.codes.at(i), votingArea))
                continue;
            list.codes << all.codes.at(i);
            list.items << all.items.at(i);
        }
    } catch (const std::exception &e) {
        if (log)
            log->error(rc::Unexpected, QStringLiteral("レース検索 - 競馬場コンボ構成"), QString(),
                QString::fromUtf8(e.what()));
    }
    return list;
}

SelectionList votingAreaSelectionList()
{
    // No empty item: the list position is the area code (0 中央 … 3), which the
    // race search and the stored conditions use, 0 being the default.
    SelectionList l;
    // Each code repeats the text because courseListed compares with these exact words; a spelling
    // changed here alone would match no area there and switch the filter off.
    for (const char *a : { "中央", "地方", "南関東", "南関東以外の地方" }) {
        l.items << QString::fromUtf8(a);
        l.codes << QString::fromUtf8(a);
    }
    return l;
}

SelectionList raceTypeSelectionList(TdmdQX *database, Messenger *messenger, TErrorLog *log)
{
    return codeTableList(database,
        QStringLiteral(
            "SELECT \"競走種別コード\", \"略名(8文字)\" FROM \"競走種別コード\" ORDER BY \"競走種別コード\""),
        QStringLiteral("競走種別マスタがありません"), QStringLiteral("レース検索 - 競走種別コンボ構成"), messenger,
        log);
}

SelectionList conditionSelectionList()
{
    SelectionList l = withEmptyItem();
    // The blank condition carries "0" where the other lists' blank items carry an empty code.
    l.codes[0] = QStringLiteral("0");
    // These codes do not follow the list position, so a choice has to be translated through the
    // codes: position 3 is "16".
    const std::pair<const char *, const char *> items[] = { { "１勝クラス", "5" }, { "２勝クラス", "10" },
        { "３勝クラス", "16" }, { "新馬", "701" }, { "未勝利", "703" }, { "オープン", "999" } };
    for (const auto &[text, code] : items) {
        l.items << QString::fromUtf8(text);
        l.codes << QString::fromLatin1(code);
    }
    return l;
}

SelectionList weightTypeSelectionList(TdmdQX *database, Messenger *messenger, TErrorLog *log)
{
    return codeTableList(database,
        QStringLiteral("SELECT \"重量種別コード\", \"名称\" FROM \"重量種別コード\" ORDER BY \"重量種別コード\""),
        QStringLiteral("重量種別マスタがありません"), QStringLiteral("レース検索 - 重量種別コンボ構成"), messenger,
        log);
}

QString trackKindName(int trackKind)
{
    switch (trackKind) {
    case 1:
        return QStringLiteral("芝");
    case 2:
        return QStringLiteral("ダート");
    case 3:
        return QStringLiteral("障害");
    default:
        return QStringLiteral("＊");
    }
}

SelectionList trackSelectionList()
{
    SelectionList l = withEmptyItem();
    // Here the position equals the code, with the blank item at 0, and the text comes from
    // trackKindName so that both show the same words.
    for (int k = 1; k <= 3; ++k) {
        l.items << trackKindName(k);
        l.codes << QString::number(k);
    }
    return l;
}

SelectionList betTypeSelectionList()
{
    SelectionList l;
    int t = 1;
    // 枠単 is not offered, so positions do not match the order of the rate arrays: counted from 0,
    // 馬連 is position 3 here (code "4") but slot 4 there.
    for (const char *name : { "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単" }) {
        l.items << QString::fromUtf8(name);
        l.codes << QString::number(t++);
    }
    return l;
}

} // namespace mirvek
