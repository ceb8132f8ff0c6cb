#pragma once
// Shared by the measuring programs: a client of its own on the same sound
// server that plays short clicks (4 kHz, 3 ms) and keeps the server's
// timing information, which says when each sample of its stream is heard.
// A click found in the recording of the sink's monitor then maps the
// recording's sample index to the system clock on the sink's own clock;
// when the recorder's blocks arrive says nothing (a client that changes the
// sink's block size moves that by milliseconds).

#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "machine/clock_units.h"

namespace bench {

using tastenmeister::Clock;

class ReferenceClicks {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kClickHertz = 4000;
  static constexpr int kClickFrames = 144;  // 3 ms

  // aheadMs is how far ahead the clicks are written: the sink works in
  // blocks of at most about that for this stream.
  explicit ReferenceClicks(int aheadMs = 40)
      : aheadFrames_(kRate * aheadMs / 1000), loop_(pa_threaded_mainloop_new()) {
    pa_threaded_mainloop_start(loop_);
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Referenzklick");
    pa_context_set_state_callback(context_, &ReferenceClicks::signal, this);
    pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) std::abort();
      pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kRate, 1};
    stream_ = pa_stream_new(context_, "Referenzklick", &format, nullptr);
    pa_stream_set_state_callback(stream_, &ReferenceClicks::signalStream, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = bytes(aheadFrames_ + kRate / 100);
    attributes.minreq = bytes(kRate / 200);
    attributes.prebuf = 0;
    attributes.fragsize = static_cast<uint32_t>(-1);
    pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr, nullptr);
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) std::abort();
      pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
    writer_ = std::thread([this] { run(); });
  }
  ~ReferenceClicks() {
    quit_.store(true);
    writer_.join();
    pa_threaded_mainloop_lock(loop_);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }

  // A click at the end of what is written ahead.
  void click() { wanted_.fetch_add(1); }

  // The instant each click's first sample was heard, in the order played.
  std::vector<Clock::time_point> heardAt() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<Clock::time_point> result;
    for (const int64_t position : clicks_) {
      // The report nearest to the click in the stream.
      const Report* best = nullptr;
      for (const Report& r : reports_) {
        if (!best ||
            std::abs(r.heard - double(position)) < std::abs(best->heard - double(position)))
          best = &r;
      }
      if (!best) continue;
      result.push_back(best->at +
                       tastenmeister::fromMs((double(position) - best->heard) * 1000.0 / kRate));
    }
    return result;
  }

  // The median of the sink's reported latency: how far ahead of being heard
  // it renders, and so hands the samples to its monitor.
  double sinkLatencyMs() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<double> latencies;
    for (const Report& r : reports_) latencies.push_back(r.sinkMs);
    if (latencies.empty()) return 0.0;
    std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
    return latencies[latencies.size() / 2];
  }

 private:
  struct Report {
    Clock::time_point at;
    double heard;  // the sample heard at that instant
    double sinkMs;
  };
  static uint32_t bytes(int frames) { return static_cast<uint32_t>(frames) * sizeof(float); }
  static void signal(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ReferenceClicks*>(self)->loop_, 0);
  }
  static void signalStream(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ReferenceClicks*>(self)->loop_, 0);
  }
  static void timingCame(pa_stream* stream, int success, void* self) {
    auto* clicks = static_cast<ReferenceClicks*>(self);
    const pa_timing_info* info = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!info || info->read_index_corrupt) return;
    // The report is stamped with the wall clock; the program keeps the monotonic one.
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const Clock::time_point now = Clock::now();
    const double ageUs = (double(wall.tv_sec) - double(info->timestamp.tv_sec)) * 1e6 +
                         (double(wall.tv_nsec) / 1e3 - double(info->timestamp.tv_usec));
    const double heard =
        double(info->read_index) / sizeof(float) - double(info->sink_usec) * kRate / 1e6;
    std::lock_guard<std::mutex> guard(clicks->mutex_);
    clicks->reports_.push_back(
        {now - tastenmeister::fromMs(ageUs / 1000), heard, double(info->sink_usec) / 1000});
  }

  void run() {
    std::vector<float> block;
    int sinceTiming = 0;
    while (!quit_.load()) {
      pa_threaded_mainloop_lock(loop_);
      // Pieces of whole microseconds (6 frames): the null sink counts each
      // piece in whole microseconds, rounded down, and runs fast otherwise.
      const int64_t end = (heardNow() + aheadFrames_) / 6 * 6;
      if (end > written_) {
        block.assign(static_cast<size_t>(end - written_), 0.0f);
        if (wanted_.load() > 0 && block.size() >= kClickFrames) {
          wanted_.fetch_sub(1);
          const size_t at = block.size() - kClickFrames;
          for (int i = 0; i < kClickFrames; ++i) {
            block[at + i] = 0.5f * float(std::sin(2 * std::numbers::pi * kClickHertz * i / kRate));
          }
          std::lock_guard<std::mutex> guard(mutex_);
          clicks_.push_back(written_ + static_cast<int64_t>(at));
        }
        pa_stream_write(stream_, block.data(), block.size() * sizeof(float), nullptr,
                        written_ * int64_t{sizeof(float)}, PA_SEEK_ABSOLUTE);
        written_ = end;
      }
      if (++sinceTiming >= 4) {
        sinceTiming = 0;
        if (pa_operation* o = pa_stream_update_timing_info(stream_, &timingCame, this)) {
          pa_operation_unref(o);
        }
      }
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Where the listener is in this stream now, as far as the last report says.
  int64_t heardNow() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (reports_.empty()) return 0;  // the first 40 ms, then wait for a report
    const Report& r = reports_.back();
    return static_cast<int64_t>(r.heard + tastenmeister::msOf(Clock::now() - r.at) * kRate / 1000);
  }

  int aheadFrames_;
  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::thread writer_;
  std::atomic<bool> quit_{false};
  std::atomic<int> wanted_{0};
  int64_t written_ = 0;
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
  std::vector<int64_t> clicks_;
};

// Onsets of clicks and of tones in a recording of the monitor: the first
// sample above a small threshold after at least 50 ms of quiet, told apart
// by how often the signal crosses zero in its first 2 ms.
struct Onset {
  size_t sample;
  bool click;
};
inline std::vector<Onset> findOnsets(const std::vector<int16_t>& samples, int rate) {
  std::vector<Onset> found;
  size_t quiet = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > 30) {
      if (quiet > static_cast<size_t>(rate / 20)) {
        int crossings = 0;
        const size_t end = std::min(samples.size(), i + static_cast<size_t>(rate / 500));
        for (size_t k = i + 1; k < end; ++k) crossings += (samples[k] < 0) != (samples[k - 1] < 0);
        // 4 kHz crosses 16 times in 2 ms, 1.5 kHz 6 times.
        found.push_back({i, crossings >= 11});
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

}  // namespace bench
