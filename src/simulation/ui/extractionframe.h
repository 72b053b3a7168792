#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace mirvek {

class Messenger;
class TSimulationJoken;

/**
 * The bet extraction frame: bet type, substitutes and the per-bet and
 * per-race ranges on hit rate, expected value and odds. Turning "範囲指定"
 * off hides the upper field of its row.
 */
class TfraChushutsuJoken : public QWidget
{
    Q_OBJECT
public:
    explicit TfraChushutsuJoken(QWidget *parent = nullptr);

    /** Where the warnings of the field checks go. */
    void setMessenger(Messenger *messenger) { m_messenger = messenger; }
    /** The check made when a field is left: a bad value is cleared and focused, with a warning; false then. */
    bool checkField(QLineEdit *field);

    void toJoken(TSimulationJoken &j) const;
    void fromJoken(const TSimulationJoken &j);

    struct Row
    {
        QCheckBox *enabled = nullptr; ///< relative rows only
        QLineEdit *from = nullptr;
        QLineEdit *to = nullptr;
        QCheckBox *range = nullptr;
        QLabel *between = nullptr; ///< the label before "to"
        QLabel *unit = nullptr; ///< the label after the last shown field
    };

    QComboBox *cmbKakeshiki = nullptr;
    QCheckBox *chkDaiyo = nullptr;
    Row tekichuRitsu, heikinTekichuRitsu, kitaichi, odds, tekichuRitsuGokei, tekichuRitsuGokeiTHTR, kitaichiGokei;

private:
    void addRow(QGridLayout *grid, int row, Row &r, const QString &caption, const QString &unit, const char *name,
        bool relative);
    void updateRanges();

    Messenger *m_messenger = nullptr;
};

} // namespace mirvek
