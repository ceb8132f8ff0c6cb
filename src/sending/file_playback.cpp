/*
 * Starting file playback returns at once and reads no file.
 */
#include "sending/file_playback.h"

namespace tastenmeister {

void runFilePlayback(ModeContext&, std::string_view) {}

}  // namespace tastenmeister
