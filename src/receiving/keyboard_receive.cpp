/*
 * Running this mode returns at once and leaves the context untouched.
 */
#include "receiving/keyboard_receive.h"

namespace tastenmeister {

void runKeyboardReceive(ModeContext&) {}

}  // namespace tastenmeister
