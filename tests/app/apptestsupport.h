#pragma once

#include <QStringList>

#include "base/messenger.h"

namespace mirvek::test {

/** Records every message instead of showing it; confirm() answers with `answer`. */
class RecordingMessenger : public Messenger
{
public:
    void error(const QString &t) override { errors << t; }
    void warning(const QString &t) override { warnings << t; }
    void information(const QString &t) override { informations << t; }
    bool confirm(const QString &t) override
    {
        questions << t;
        return answer;
    }
    QStringList errors, warnings, informations, questions;
    bool answer = false;
};

} // namespace mirvek::test
