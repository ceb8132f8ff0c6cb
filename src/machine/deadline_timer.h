#pragma once

#include <optional>

#include "machine/clock_units.h"

namespace tastenmeister {

// An absolute timer on the monotonic clock that a poll can watch beside
// other descriptors. A poll timeout may end up to 0.1 % late for a normal
// task (1.5 ms after a 1.5 s wait); this timer ends on its instant.
class DeadlineTimer {
 public:
  DeadlineTimer();
  ~DeadlineTimer();
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  // Makes fd() readable at the instant at (replacing any instant set
  // before); false where no such timer could be had, and the caller uses a
  // poll timeout instead.
  bool arm(Clock::time_point at);
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace tastenmeister
