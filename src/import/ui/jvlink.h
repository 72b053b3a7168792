#pragma once

#include "import/ui/datalinkimportform.h"

namespace mirvek {

/**
 * "JRA-VAN Data Lab.データ インポート処理": central-racing data through
 * JV-Link. From version "0200" on the control gets the application window as
 * its parent window at creation.
 */
class TfrmJVLink : public DataLinkImportForm
{
    Q_OBJECT
public:
    TfrmJVLink(DataLinkFormEnvironment env, QWidget *parent = nullptr);
};

} // namespace mirvek
