/*
 * Entering live keying returns at once, with the context unchanged.
 */
#include "receiving/live_keying.h"

namespace tastenmeister {

void runLiveKeying(ModeContext&) {}

}  // namespace tastenmeister
