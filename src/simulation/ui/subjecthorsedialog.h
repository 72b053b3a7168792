#pragma once

#include <QDialog>

#include <vector>

#include "simulation/conditionset.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace mirvek {

class Messenger;

/**
 * "対象馬設定": the subject-horse rules of one composition. OK checks the
 * shown groups and only then writes them into the condition set; cancel
 * leaves it untouched.
 */
class TfrmBakenSimulationSetting : public QDialog
{
    Q_OBJECT
public:
    TfrmBakenSimulationSetting(TSimulationJoken *target, int betType, Composition composition, Messenger *messenger,
        QWidget *parent = nullptr);

    /** Runs the OK processing (what the OK button does). */
    void btnOKClick();

    struct GroupEdit
    {
        SubjectHorseRule *rule = nullptr; ///< in the working copy
        QGroupBox *box = nullptr;
        QLineEdit *rankFrom = nullptr, *rankTo = nullptr, *rateFrom = nullptr, *rateTo = nullptr;
        QComboBox *rateKind = nullptr;
        QLineEdit *evFrom = nullptr, *evTo = nullptr;
        QCheckBox *average = nullptr;
        QLineEdit *factor1 = nullptr, *factor2 = nullptr;
    };
    const std::vector<GroupEdit> &groups() const { return m_groups; }
    QCheckBox *multiCheck() const { return chkMulti; }

private:
    void store();
    SubjectHorseRule *workRule(const SubjectHorseRule *inWork);

    TSimulationJoken *m_target;
    TSimulationJoken m_work;
    int m_betType;
    Composition m_composition;
    Messenger *m_messenger;
    std::vector<GroupEdit> m_groups;
    QCheckBox *chkMulti = nullptr;
};

} // namespace mirvek
