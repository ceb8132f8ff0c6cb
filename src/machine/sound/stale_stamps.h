#pragma once

#include <algorithm>
#include <cstddef>

#include "machine/clock_units.h"

namespace tastenmeister {

// Stamps whose instant is long past matter no more, except the last of
// them: it says whether a tone sounds now. Two places keep stamps that may
// grow old, each with its own measure of old:
// - the program's inbox, when no device takes the stamps: trimmed once it
//   holds more than kInboxTrimAbove, of stamps older than kInboxStaleAfter;
// - the sound's timeline, when a device starts: stamps older than
//   kStartStaleAfter are from before it (and a tone starting that late
//   keeps its end rather than moving the rest).
constexpr size_t kInboxTrimAbove = 64;
constexpr Clock::duration kInboxStaleAfter = std::chrono::seconds(1);
constexpr Clock::duration kStartStaleAfter = std::chrono::milliseconds(100);

// Drops every stamp before staleBefore but the last of them; the stamps are
// in the order of their instants.
template <class Stamps>
void dropStaleStamps(Stamps& stamps, Clock::time_point staleBefore) {
  const auto firstFresh = std::find_if(stamps.begin(), stamps.end(),
                                       [&](const auto& s) { return s.at >= staleBefore; });
  if (firstFresh - stamps.begin() > 1) stamps.erase(stamps.begin(), firstFresh - 1);
}

}  // namespace tastenmeister
