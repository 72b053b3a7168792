#pragma once

#include <QtGlobal>

#include <memory>

namespace mirvek::cardvote {

class CardvoteUi;
struct Environment;

/**
 * Makes the exported functions run with this environment instead of one built
 * from the calling process (program folder, system clock, windows). For
 * programs and tests that link the library's code directly; null restores the
 * default. The environment must outlive the calls.
 */
void setEnvironmentOverride(Environment *env);
Environment *environmentOverride();

/** The windows of the library for a host window: widgets in a widget application, else headless. */
std::unique_ptr<CardvoteUi> createHostUi(quintptr hostWindow);

} // namespace mirvek::cardvote
