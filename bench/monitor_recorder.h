#pragma once
// Shared by the measuring programs: records the private null sink's monitor
// through parec and keeps the time each block came out of the pipe.

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "machine/clock_units.h"

namespace bench {

using tastenmeister::Clock;

// parec's raw samples with the time each block came out of the pipe. The
// samples count on the sink's own clock; the arrivals are only a rough guide
// to the system clock (a client that changes the sink's block size moves
// them by milliseconds): reference_clicks.h times them exactly.
constexpr int kMonitorRate = 48000;

class Recorder {
 public:
  // latencyMs is parec's block: at 1 ms the sink itself works in blocks of
  // at most that, and the arrivals follow the samples closely.
  explicit Recorder(int latencyMs = 10) {
    const std::string latency = "--latency-msec=" + std::to_string(latencyMs);
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      // The recorder is not what is measured: real-time where allowed, so
      // that a busy machine costs it no samples.
      sched_param realTime{};
      realTime.sched_priority = 10;
      sched_setscheduler(0, SCHED_RR, &realTime);
      execlp("parec", "parec", "-d", "cap.monitor", latency.c_str(), "--rate=48000", "--channels=1",
             "--format=s16le", "--raw", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] {
      sched_param realTime{};
      realTime.sched_priority = 10;
      pthread_setschedparam(pthread_self(), SCHED_RR, &realTime);
      read();
    });
  }
  void stop() {
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
    reader_.join();
    close(fd_);
  }
  Clock::time_point timeOf(size_t sample) const {
    return zero_ + std::chrono::duration_cast<Clock::duration>(
                       std::chrono::duration<double>(double(sample) / kMonitorRate));
  }
  // When a sample came out of the monitor: parec hands the samples over
  // in blocks of 10 ms, each as soon as it is full, so the sample was there
  // as many samples before its block's arrival as follow it in the block.
  // (One bound over the whole recording instead is set by the largest burst
  // the sink ever took ahead, which changes with the streams it plays.)
  Clock::time_point arrivalOf(size_t sample) const {
    auto block = std::upper_bound(arrivals_.begin(), arrivals_.end(), sample,
                                  [](size_t s, const auto& a) { return s < a.second; });
    if (block == arrivals_.end()) return timeOf(sample);
    return block->first - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                              double(block->second - sample) / kMonitorRate));
  }
  // The recording's sample-to-system-time offset fitted over the blocks
  // that arrived in the window of samples just before `sample`: each block
  // can only come late, so the earliest arrival for its samples bounds the
  // offset. Taken so near the sample, a change of block size or the sink's
  // drift elsewhere in the recording does not enter.
  std::optional<Clock::time_point> zeroBefore(size_t sample, size_t window) const {
    std::optional<Clock::time_point> best;
    for (const auto& [at, count] : arrivals_) {
      if (count > sample) break;
      if (count + window < sample) continue;
      const Clock::time_point zero =
          at - std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double>(double(count) / kMonitorRate));
      if (!best || zero < *best) best = zero;
    }
    return best;
  }
  const std::vector<int16_t>& samples() const { return samples_; }

 private:
  void read() {
    std::vector<char> block(4096);
    bool first = true;
    std::string pending;
    for (;;) {
      const ssize_t got = ::read(fd_, block.data(), block.size());
      if (got <= 0) break;
      const Clock::time_point now = Clock::now();
      pending.append(block.data(), static_cast<size_t>(got));
      const size_t whole = pending.size() / 2;
      for (size_t i = 0; i < whole; ++i) {
        int16_t s;
        std::memcpy(&s, &pending[2 * i], 2);
        samples_.push_back(s);
      }
      pending.erase(0, whole * 2);
      const Clock::time_point zero =
          now - std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(samples_.size()) / kMonitorRate));
      if (first || zero < zero_) zero_ = zero;
      first = false;
      arrivals_.emplace_back(now, samples_.size());
    }
  }
  pid_t pid_;
  int fd_;
  std::thread reader_;
  std::vector<int16_t> samples_;
  Clock::time_point zero_;
  std::vector<std::pair<Clock::time_point, size_t>> arrivals_;
};

}  // namespace bench
