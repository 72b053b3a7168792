#pragma once

namespace mirvek {

/**
 * Lets pending window and timer events run during long work on the one
 * thread, so the window stays alive and a cancel button can be pressed.
 */
void pumpEvents();

} // namespace mirvek
