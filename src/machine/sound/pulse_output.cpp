#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "machine/blocked_signals_thread.h"
#include "machine/sound/clock_steering.h"
#include "machine/sound/device_position.h"
#include "machine/sound/drift_estimate.h"
#include "machine/sound/resume_delays.h"
#include "machine/sound/sound_math.h"
#include "machine/sound/sound_output.h"
#include "machine/sound/write_ahead_queue.h"

namespace tastenmeister {

namespace {

using std::chrono::milliseconds;

// A lost or missing server is looked for again this often.
constexpr auto kRetry = milliseconds(500);
// A server that takes longer than this to answer is left and tried again,
// each time given twice as long.
constexpr auto kFirstAnswerWait = std::chrono::seconds(2);
constexpr auto kLongestAnswerWait = std::chrono::seconds(30);
// After this long with nothing to sound while the program is held up past
// the end of its wait, the stream is paused, so that the server (and the
// device) can rest; the next tone starts it again. A silence inside the
// Morse (a long wait) keeps it going, so that the tone after it comes on
// the same clock, to the sample.
constexpr auto kIdlePause = std::chrono::seconds(1);
// While the program waits for a key, sooner, where a resumed stream is
// heard at once: a stream kept open holds the device at its short blocks,
// which costs the server some 2 % of a core between the letters of the
// typing mode.
constexpr auto kKeyWaitPause = milliseconds(100);
// How long after a resume the device's position is taken to say when the
// resuming tone was heard: by then a device that rewinds has played it.
constexpr auto kResumeHeardAfter = milliseconds(10);
// Of the program's lookahead the clock's steering leaves at least this much
// for late wake-ups, on a device that takes its samples far ahead too.
constexpr double kLateWakeRoomMs = 10.0;
// While the stream is open, the queue is topped up this often.
constexpr auto kCycle = milliseconds(10);
// While nothing sounds or is scheduled, less often: the 50 ms written ahead
// last, a stamp wakes the loop at once, and every write and report costs
// the server a message.
constexpr auto kQuietCycle = milliseconds(30);
// The sound thread's priority where real-time scheduling is allowed: low
// among real-time threads (a sound server's run at 5 to 20).
constexpr int kRealTimePriority = 4;
// The device's position is asked for this often.
constexpr auto kTimingEvery = milliseconds(20);
constexpr auto kQuietTimingEvery = milliseconds(100);

// The instant of a timing report on the program's clock: the server stamps
// it with the wall clock, the program keeps the monotonic one.
Clock::time_point reportedAt(const pa_timing_info& info) {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const Clock::time_point now = Clock::now();
  const double ageUs = (double(wall.tv_sec) - double(info.timestamp.tv_sec)) * 1e6 +
                       (double(wall.tv_nsec) / 1e3 - double(info.timestamp.tv_usec));
  return now - std::chrono::microseconds(static_cast<int64_t>(std::max(ageUs, 0.0)));
}

// One thread runs PulseAudio's main loop: connects to the server, opens a
// playback stream while there is something to sound, writes the sound
// ahead and replaces it as the program's news comes. The program thread
// only wakes the loop; nothing the server does can hold it.
class PulseOutput : public SoundOutput {
 public:
  explicit PulseOutput(std::shared_ptr<SoundLink> link)
      : link_(std::move(link)),
        loop_(pa_mainloop_new()),
        position_(link_->options.sampleRate, link_->options.deviceLatencyMs),
        drift_(link_->options.sampleRate) {
    thread_ = threadWithSignalsBlocked([this] { run(); });
    // Without its thread the sound is silent, as without a server.
    if (!thread_.joinable()) link_->deviceChanged(std::nullopt);
  }
  ~PulseOutput() override {
    quit_.store(true);
    pa_mainloop_wakeup(loop_);
    if (thread_.joinable()) thread_.join();
    pa_mainloop_free(loop_);
  }
  void wake(bool stamped) override {
    // Without a running stream only a stamp matters (it starts one).
    if (stamped || streaming_.load()) pa_mainloop_wakeup(loop_);
  }

 private:
  void run();
  void step(Clock::time_point now);
  Clock::time_point nextStep(Clock::time_point now) const;
  void connect(Clock::time_point now);
  void closeContext();
  void dropContext(Clock::time_point now);
  void openStream();
  void closeStream();
  pa_buffer_attr bufferAttributes(bool paused) const;
  void setBufferAttributes(bool paused);
  void pauseStream();
  void resumeStream();
  void forgetTimeline();
  void askTiming(Clock::time_point now);
  void steerClock();
  void timeResume();
  // afterFlush: the first write of a paused stream, whose queue the flush emptied.
  void write(Clock::time_point now, bool afterFlush);
  void send(const float* samples, int frames, int64_t position, bool atReadIndex);
  int64_t frontier(Clock::time_point now) const { return position_.frontier(now) - modelOffset_; }
  // The sample heard at the last report, in the queue's positions.
  double heard() const { return position_.heard() - double(modelOffset_); }

  // Called inside the loop, which looks at every state after dispatching.
  static void contextChanged(pa_context*, void*) {}
  static void streamChanged(pa_stream*, void*) {}
  static void timingCame(pa_stream* stream, int success, void* self);

  std::shared_ptr<SoundLink> link_;
  pa_mainloop* loop_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> streaming_{false};

  // The loop's thread only.
  pa_context* context_ = nullptr;
  Clock::time_point answerBy_;
  Clock::duration answerWait_ = kFirstAnswerWait;
  Clock::time_point retryAt_{};
  bool announced_ = false;
  pa_stream* stream_ = nullptr;
  // Paused after a silence; opening a stream anew costs a PipeWire server
  // some 15 ms (a node created and linked), resuming one hardly anything.
  bool paused_ = false;
  DevicePosition position_;
  // From what the listener hears, not from how far ahead the device takes
  // samples: another client can change that at any time.
  DriftEstimate drift_;
  ClockSteering steering_;
  bool timingAsked_ = false;
  // Timing requests sent and answered: an answer to one sent before the
  // last pause tells of the stream before it.
  uint64_t timingSent_ = 0;
  uint64_t timingAnswered_ = 0;
  uint64_t timingStaleUpTo_ = 0;
  Clock::time_point timingAt_{};
  // The queue counts in positions of its own: a tone written at the
  // server's read index lands wherever that stands, and the stream's
  // positions are then modelOffset_ more than the queue's. Until a report
  // asked after that write says so exactly, it is estimated.
  int64_t modelOffset_ = 0;
  bool offsetPending_ = false;
  uint64_t offsetAfter_ = 0;  // the report that tells must be asked after this one
  // Where the server's write index stands, in the queue's positions; unset
  // until the first write after a flush.
  std::optional<int64_t> writeIndex_;
  std::optional<WriteAheadQueue> queue_;
  std::vector<float> silence_;
  TimelineNews news_;
  Clock::time_point lastWrite_{};
  std::optional<Clock::time_point> silentSince_;
  // The first sample of the tone that resumed the stream, in the queue's
  // positions, and when it was written: until a report says when it was heard.
  struct Resume {
    int64_t position;
    Clock::time_point written;
    uint64_t askedBefore = 0;  // timing requests sent before the resume
  };
  std::optional<Resume> resume_;
  ResumeDelays resumeDelays_;
};

void PulseOutput::run() {
  // A sound thread runs before ordinary work where the system allows it (a
  // desktop's sound server does the same): on a busy machine it is otherwise
  // held up by tens of ms, and the server runs out of samples.
  sched_param realTime{};
  realTime.sched_priority = kRealTimePriority;
  pthread_setschedparam(pthread_self(), SCHED_RR, &realTime);
  while (!quit_.load()) {
    const Clock::time_point now = Clock::now();
    step(now);
    const Clock::time_point next = nextStep(now);
    int timeoutUs = -1;
    if (next != Clock::time_point::max()) {
      timeoutUs = static_cast<int>(std::clamp<int64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count(), 0,
          10'000'000));
    }
    if (pa_mainloop_prepare(loop_, timeoutUs) < 0) break;
    if (pa_mainloop_poll(loop_) < 0) break;
    if (pa_mainloop_dispatch(loop_) < 0) break;
  }
  closeContext();
}

void PulseOutput::connect(Clock::time_point now) {
  pa_mainloop_api* api = pa_mainloop_get_api(loop_);
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tastenmeister");
  pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
  // The samples go through the socket, not through memory shared with the
  // server: the server would hold on to each piece of its pool that a write
  // took until it had played it, and with the sound written ahead and
  // rewritten those add up to some 100 kB kept resident.
  pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
  context_ = pa_context_new_with_proplist(api, "Tastenmeister", properties);
  pa_proplist_free(properties);
  if (!context_) {
    retryAt_ = now + kRetry;
    return;
  }
  pa_context_set_state_callback(context_, &PulseOutput::contextChanged, this);
  answerBy_ = now + answerWait_;
  // Never start a server of our own: without one the program stays silent.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    dropContext(now);
  }
}

void PulseOutput::closeContext() {
  closeStream();
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

void PulseOutput::dropContext(Clock::time_point now) {
  closeContext();
  retryAt_ = now + kRetry;
  if (announced_ || !link_->firstTryDone) link_->deviceChanged(std::nullopt);
  announced_ = false;
  // Another server may rewind otherwise.
  resumeDelays_ = ResumeDelays();
}

pa_buffer_attr PulseOutput::bufferAttributes(bool paused) const {
  const int rate = link_->options.sampleRate;
  const auto bytesOf = [&](double ms) {
    return static_cast<uint32_t>(nearestWhole(ms * rate / 1000.0)) * uint32_t{sizeof(float)};
  };
  // The server keeps the whole written queue; it asks the device to take
  // samples no further ahead than tlength - 2 minreq. Playback starts at
  // once and never stops on its own, so positions stay where written.
  // Paused, the stream asks for no short latency: the device would
  // otherwise go on working in pieces of a few ms for it.
  const double aheadMs = link_->options.aheadMs;
  const double deviceMs = paused ? 2000 : link_->options.deviceLatencyMs;
  pa_buffer_attr attributes{};
  attributes.maxlength = bytesOf(4 * aheadMs + 100 + (paused ? 2000 : 0));
  attributes.tlength = bytesOf(aheadMs + deviceMs);
  attributes.minreq = bytesOf(aheadMs / 2);
  attributes.prebuf = 0;
  attributes.fragsize = static_cast<uint32_t>(-1);
  return attributes;
}

void PulseOutput::openStream() {
  const int rate = link_->options.sampleRate;
  const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(rate), 1};
  pa_channel_map map;
  pa_channel_map_init_mono(&map);
  stream_ = pa_stream_new(context_, "Morsezeichen", &format, &map);
  if (!stream_) return;
  pa_stream_set_state_callback(stream_, &PulseOutput::streamChanged, this);
  streaming_.store(true);
  const pa_buffer_attr attributes = bufferAttributes(false);
  if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    closeStream();
  }
}

void PulseOutput::closeStream() {
  if (stream_) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  paused_ = false;
  timingSent_ = timingAnswered_ = timingStaleUpTo_ = 0;
  forgetTimeline();
}

void PulseOutput::pauseStream() {
  // Paused first, then emptied: the silence written ahead is not heard
  // later, and the device takes nothing while the queue is empty.
  if (pa_operation* corked = pa_stream_cork(stream_, 1, nullptr, nullptr)) {
    pa_operation_unref(corked);
  }
  if (pa_operation* flushed = pa_stream_flush(stream_, nullptr, nullptr)) {
    pa_operation_unref(flushed);
  }
  setBufferAttributes(true);
  paused_ = true;
  timingStaleUpTo_ = timingSent_;
  forgetTimeline();
}

void PulseOutput::setBufferAttributes(bool paused) {
  const pa_buffer_attr attributes = bufferAttributes(paused);
  if (pa_operation* set = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr)) {
    pa_operation_unref(set);
  }
}

void PulseOutput::resumeStream() {
  if (pa_operation* uncorked = pa_stream_cork(stream_, 0, nullptr, nullptr)) {
    pa_operation_unref(uncorked);
  }
  paused_ = false;
  streaming_.store(true);
}

// The next tone starts the timeline again from its stamp, on positions
// the device reports from then on.
void PulseOutput::forgetTimeline() {
  streaming_.store(false);
  queue_.reset();
  position_ = DevicePosition(link_->options.sampleRate, link_->options.deviceLatencyMs);
  drift_.restart();
  steering_.hold();
  link_->deviceRate(drift_.ppm(), Clock::now());
  timingAsked_ = false;
  silentSince_.reset();
  modelOffset_ = 0;
  offsetPending_ = false;
  writeIndex_.reset();
  resume_.reset();
}

void PulseOutput::timingCame(pa_stream* stream, int success, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (stream != output->stream_) return;
  // Answers come in the order asked.
  if (++output->timingAnswered_ <= output->timingStaleUpTo_) return;
  output->timingAsked_ = false;
  const pa_timing_info* info = success ? pa_stream_get_timing_info(stream) : nullptr;
  if (info && output->offsetPending_ && output->timingAnswered_ > output->offsetAfter_ &&
      !info->write_index_corrupt && output->writeIndex_) {
    output->modelOffset_ = info->write_index / int64_t{sizeof(float)} - *output->writeIndex_;
    output->offsetPending_ = false;
  }
  if (info && !info->read_index_corrupt) {
    output->position_.update(reportedAt(*info), info->read_index / int64_t{sizeof(float)},
                             double(info->sink_usec) * output->link_->options.sampleRate / 1e6);
    output->drift_.observe(output->position_.reportedAt(), output->position_.heard());
    output->timeResume();
    output->steerClock();
    output->link_->deviceRate(output->drift_.ppm() + output->steering_.ppm(), Clock::now());
  }
}

void PulseOutput::steerClock() {
  // While the program waits for input the timeline goes back to where the
  // device stands by itself; an offset still estimated says nothing exact.
  if (!queue_ || offsetPending_ || news_.waitingForInput) {
    steering_.hold();
    return;
  }
  const Clock::time_point at = position_.reportedAt();
  const Clock::time_point heardAt = queue_->instantAt(heard());
  // A stamp comes the lookahead before its instant and must still find its
  // samples ahead of the device: on a device that takes them far ahead the
  // clock is kept that much ahead of what is heard.
  const TimelineTuning& tuning = link_->options.tuning;
  const double takenAheadMs = position_.aheadMs() + tuning.edgeMs / 2 + tuning.marginMs;
  const double keptAheadMs = std::max(0.0, takenAheadMs - (tuning.lookaheadMs - kLateWakeRoomMs));
  steering_.observe(at, msOf(link_->deviceTime(at) - heardAt), keptAheadMs);
}

void PulseOutput::timeResume() {
  // Only a report asked after the resume tells of it.
  if (!resume_ || offsetPending_ || timingAnswered_ <= resume_->askedBefore) return;
  const Clock::time_point at = position_.reportedAt();
  if (at - resume_->written < kResumeHeardAfter) return;
  const double untilHeardMs =
      (double(resume_->position) - heard()) * 1000.0 / link_->options.sampleRate;
  resumeDelays_.add(msOf(at - resume_->written) + untilHeardMs);
  resume_.reset();
}

void PulseOutput::askTiming(Clock::time_point now) {
  // One request at a time, but the one that tells the offset goes at once.
  if (timingAsked_ && !(offsetPending_ && timingSent_ <= offsetAfter_)) return;
  if (pa_operation* asked = pa_stream_update_timing_info(stream_, &PulseOutput::timingCame, this)) {
    pa_operation_unref(asked);
    ++timingSent_;
    timingAsked_ = true;
    timingAt_ = now;
  }
}

void PulseOutput::send(const float* samples, int frames, int64_t position, bool atReadIndex) {
  const size_t bytes = size_t(frames) * sizeof(float);
  int result = 0;
  if (atReadIndex) {
    result = pa_stream_write(stream_, samples, bytes, nullptr, 0, PA_SEEK_RELATIVE_ON_READ);
  } else if (writeIndex_) {
    // Relative to the write index, which the queue's positions follow
    // exactly even while the stream's are only estimated.
    result = pa_stream_write(stream_, samples, bytes, nullptr,
                             (position - *writeIndex_) * int64_t{sizeof(float)}, PA_SEEK_RELATIVE);
  } else {
    result = pa_stream_write(stream_, samples, bytes, nullptr,
                             (position + modelOffset_) * int64_t{sizeof(float)}, PA_SEEK_ABSOLUTE);
  }
  if (result == 0) writeIndex_ = position + frames;
}

void PulseOutput::write(Clock::time_point now, bool afterFlush) {
  const bool created = !queue_;
  if (created) {
    const SoundOptions& o = link_->options;
    queue_.emplace(o.sampleRate, o.sampleRate * o.aheadMs / 1000, o.tuning, frontier(now));
  }
  link_->moveNewsInto(news_);
  // The timeline keeps the device's clock: there is no drift left for it.
  const WriteAheadQueue::Write w =
      queue_->update(link_->deviceTime(now), frontier(now), news_, 0.0);
  if (w.frames > 0) {
    // A tone after a silence with no length to keep goes where the server
    // reads next, not behind what it has already rendered: it is heard at
    // once, and whole. The silence before it is left out.
    int skip = 0;
    if (w.fromSilence) {
      while (skip < w.frames && w.samples[skip] == 0.0f) ++skip;
    }
    if (skip < w.frames && w.fromSilence) {
      const int64_t position = w.position + skip;
      send(w.samples + skip, w.frames - skip, position, true);
      // Until the server tells, the read index is where the last report
      // and the time since put it.
      const double readIndex = double(position_.consumed()) + msOf(now - position_.reportedAt()) *
                                                                  link_->options.sampleRate / 1000;
      modelOffset_ = nearestWhole(readIndex) - position;
      if (created && afterFlush) resume_ = Resume{position, now};
      offsetPending_ = true;
      offsetAfter_ = timingSent_;
      askTiming(now);
    } else {
      if (created && afterFlush) {
        // After the flush the server's queue ends where the device stood:
        // the gap up to the first write is written as silence, not left to
        // whatever a server plays in a gap.
        const int64_t from = std::min(position_.consumed(), w.position + modelOffset_);
        silence_.assign(static_cast<size_t>(w.position + modelOffset_ - from), 0.0f);
        if (!silence_.empty()) {
          send(silence_.data(), static_cast<int>(silence_.size()), from - modelOffset_, false);
        }
      }
      send(w.samples, w.frames, w.position, false);
    }
    lastWrite_ = now;
    if (link_->options.onBuffer) link_->options.onBuffer(w.samples, w.frames, now);
  }
  link_->rendered(queue_->renderedUntil());
}

void PulseOutput::step(Clock::time_point now) {
  if (!context_) {
    if (now >= retryAt_) connect(now);
    if (!context_) return;
  }
  const pa_context_state_t state = pa_context_get_state(context_);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
    answerWait_ = kFirstAnswerWait;
    dropContext(now);
    return;
  }
  if (state != PA_CONTEXT_READY) {
    if (now >= answerBy_) {
      // A server that does not answer: the program stays silent meanwhile.
      answerWait_ = std::min<Clock::duration>(2 * answerWait_, kLongestAnswerWait);
      dropContext(now);
    }
    return;
  }
  answerWait_ = kFirstAnswerWait;
  if (!announced_) {
    announced_ = true;
    link_->deviceChanged(SoundDevice{"pulse", link_->options.sampleRate, 0, 1});
  }
  if (!stream_) {
    if (link_->stampsWaiting()) openStream();
    return;
  }
  const pa_stream_state_t streamState = pa_stream_get_state(stream_);
  if (streamState == PA_STREAM_FAILED || streamState == PA_STREAM_TERMINATED) {
    closeStream();
    return;
  }
  if (streamState != PA_STREAM_READY) return;
  if (paused_ && !link_->stampsWaiting()) return;
  if (!position_.known()) {
    askTiming(now);
    return;
  }
  if (paused_) {
    // The first block is in place before the stream goes on: it is what
    // the server plays first. The short latency is asked for only after
    // the resume: a sink rewinds at most its block, and the resume's
    // rewind must reach back over all the sink took ahead for the others.
    write(now, true);
    resumeStream();
    if (resume_) resume_->askedBefore = timingSent_;
    setBufferAttributes(false);
  } else {
    write(now, false);
  }
  if (now - timingAt_ >= (queue_->silent() ? kQuietTimingEvery : kTimingEvery)) askTiming(now);
  if (queue_->silent() && !link_->stampsWaiting()) {
    position_.settle();
    if (!silentSince_) silentSince_ = now;
    const Clock::duration silent = now - *silentSince_;
    const bool heldUp = link_->deviceTime(now) - news_.horizon >= kIdlePause;
    // Counted from the last sample the device took: what it took ahead of
    // the listener is heard first.
    const Clock::duration keyWaitPause =
        resumeDelays_.quick() ? kKeyWaitPause + fromMs(position_.aheadMs()) : kIdlePause;
    if ((news_.waitingForInput && silent >= keyWaitPause) || (heldUp && silent >= kIdlePause)) {
      pauseStream();
    }
  } else {
    silentSince_.reset();
  }
}

Clock::time_point PulseOutput::nextStep(Clock::time_point now) const {
  if (!context_) return retryAt_;
  if (pa_context_get_state(context_) != PA_CONTEXT_READY) return answerBy_;
  if (stream_ && queue_) return now + (queue_->silent() ? kQuietCycle : kCycle);
  return Clock::time_point::max();
}

}  // namespace

std::unique_ptr<SoundOutput> startPulseOutput(std::shared_ptr<SoundLink> link) {
  return std::make_unique<PulseOutput>(std::move(link));
}

}  // namespace tastenmeister
