#pragma once

#include <QDialog>

namespace mirvek {

class TErrorLog;

/** "バージョン情報": the product picture, the version text and "OK". Opening and closing are logged. */
class TfrmVersion : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmVersion(TErrorLog *log, QWidget *parent = nullptr);
    ~TfrmVersion() override;

private:
    TErrorLog *m_log;
};

} // namespace mirvek
