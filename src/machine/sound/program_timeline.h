#pragma once

#include <cstdint>

#include "machine/clock_units.h"

namespace tastenmeister {

// The program's side of the logical timeline: each wait ends at the end of
// the one before plus its length, and tones switch at those instants. The
// program runs ahead of the timeline by the sound's lookahead, so a wake-up
// a little late still stamps before the instant. A program that comes later
// than a stamp may arrive (held up by a long search, stopped) starts the
// timeline again from now: no tone is lost and no silence is cut short to
// make up its time.
class ProgramTimeline {
 public:
  ProgramTimeline(Clock::time_point start, Clock::duration tolerance)
      : now_(start), tolerance_(tolerance) {}

  // The instant of a stamp made at the real instant now. Only a tone that
  // starts moves the timeline: a late end keeps its instant, so that the
  // sound can still end the tone on time.
  Clock::time_point stampAt(Clock::time_point now, bool startsTone) {
    if (startsTone) catchUp(now);
    return now_;
  }
  // A wait of ms starting at the real instant now; returns when it ends.
  Clock::time_point advance(int64_t ms, Clock::time_point now) {
    catchUp(now);
    if (ms > 0) {
      now_ += std::chrono::milliseconds(ms);
      fromNow_ = false;
    }
    return now_;
  }
  // The program waited for input: never back, only up to now.
  void reanchor(Clock::time_point now) {
    if (now > now_) {
      now_ = now;
      fromNow_ = true;
    }
  }
  Clock::time_point current() const { return now_; }
  // The program waited for input, the timeline was moved up to now and no
  // wait has begun since: what is stamped now follows no silence of a
  // length to keep.
  bool fromNow() const { return fromNow_; }

 private:
  // A hold-up keeps the silence before the next tone whole: it is no wait
  // for input.
  void catchUp(Clock::time_point now) {
    if (now - now_ > tolerance_) now_ = now;
  }

  Clock::time_point now_;
  Clock::duration tolerance_;
  bool fromNow_ = false;
};

}  // namespace tastenmeister
