/*
 * Supplies headless windows when the widget build is off, ignoring the host handle.
 */
#include "cardvote/hostenvironment.h"
#include "cardvote/views.h"

#ifndef CARDVOTE_WITH_WIDGETS
namespace mirvek::cardvote {

std::unique_ptr<CardvoteUi> createHostUi(quintptr)
{
    return std::make_unique<HeadlessUi>();
}

} // namespace mirvek::cardvote
#endif
