/*
 * Lets a test run code that talks to the user through Messenger and check afterwards what it said;
 * confirm() agrees unless the test sets answer to false beforehand.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "base/messenger.h"

namespace mirvek::test {

/** Records every message; questions get the preset answer. */
class RecordingMessenger : public Messenger
{
public:
    void error(const QString &text) override { errors << text; }
    void warning(const QString &text) override { warnings << text; }
    void information(const QString &text) override { infos << text; }
    bool confirm(const QString &text) override
    {
        questions << text;
        return answer;
    }

    QStringList errors, warnings, infos, questions;
    bool answer = true;
};

} // namespace mirvek::test
