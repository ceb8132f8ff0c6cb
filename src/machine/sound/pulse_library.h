#pragma once

namespace tastenmeister {

// The sound server's client library is not linked but loaded when the sound
// first goes to a server, on the sound's own thread: its two dozen
// libraries cost the first screen nothing. pulse_library.cpp stands in for
// each of its functions the sound output calls (one line each).
//
// Loads it on the first call; false where it is not installed or lacks a
// function. Until it returned true no other function of it may be called.
bool pulseLibraryLoads();

}  // namespace tastenmeister
