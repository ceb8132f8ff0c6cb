#pragma once

#include <string_view>

namespace tastenmeister {

// Sends bytes to the terminal after what stdio holds for it. A terminal
// that takes nothing for a second, or has gone, is given up on: the bytes
// not sent are dropped, since nothing else can be done with them.
void sendToTerminal(std::string_view bytes);

}  // namespace tastenmeister
