#pragma once

#include <string_view>

namespace tastenmeister {

// Sends bytes to a terminal that may read slowly or not at all: one that
// takes nothing for a second, or has gone, is given up on, and the bytes not
// sent are dropped, since nothing else can be done with them. System calls
// only, so that the guardian's child may use it too.
void sendToTerminal(int fd, std::string_view bytes);
// The same to standard output, after what stdio holds for it.
void sendToTerminal(std::string_view bytes);

}  // namespace tastenmeister
