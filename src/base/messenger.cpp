/*
 * Writes messages to standard error as UTF-8 lines, each with a tag for its kind; plain
 * information has an empty tag.
 */
#include "base/messenger.h"

#include <cstdio>

namespace mirvek {
namespace {
void print(const char *tag, const QString &text)
{
    std::fprintf(stderr, "%s%s\n", tag, text.toUtf8().constData());
}
} // namespace

void ConsoleMessenger::error(const QString &text)
{
    print("エラー: ", text);
}

void ConsoleMessenger::warning(const QString &text)
{
    print("警告: ", text);
}

void ConsoleMessenger::information(const QString &text)
{
    print("", text);
}

bool ConsoleMessenger::confirm(const QString &text)
{
    // Nothing is read here: the reply was fixed at construction.
    print("確認: ", text);
    return m_answer;
}

} // namespace mirvek
