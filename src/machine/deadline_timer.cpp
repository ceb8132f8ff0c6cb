/*
 * Wraps a Linux timerfd whose descriptor becomes readable at an absolute instant; arm first clears
 * an old expiry, then sets the new instant.
 */
#include "machine/deadline_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace tastenmeister {

static_assert(Clock::is_steady, "the timer runs on CLOCK_MONOTONIC, as the steady clock does");

DeadlineTimer::DeadlineTimer()
    : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

DeadlineTimer::~DeadlineTimer() {
  if (fd_ >= 0) ::close(fd_);
}

bool DeadlineTimer::arm(Clock::time_point at) {
  if (fd_ < 0) return false;
  // An expiry nobody read would keep the descriptor readable.
  uint64_t expiries = 0;
  // The descriptor is non-blocking, so this returns at once when nothing has expired.
  [[maybe_unused]] const ssize_t got = ::read(fd_, &expiries, sizeof expiries);
  const auto sinceBoot =
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  // An all-zero it_value would disarm the timer instead of setting it.
  if (sinceBoot.count() <= 0) return false;
  itimerspec when{};
  // 2.5 s becomes 2 and 500,000,000, as tv_nsec must stay below one second.
  when.it_value.tv_sec = static_cast<time_t>(sinceBoot.count() / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(sinceBoot.count() % 1'000'000'000);
  return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
}

}  // namespace tastenmeister
