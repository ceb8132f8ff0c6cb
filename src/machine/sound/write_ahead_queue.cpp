/*
 * Each update brings the committed timeline up to what the device has taken, then gives it the
 * news; only a copy renders further, so the committed state stays at the frontier. Inside,
 * positions count from start_, which is added again to what is returned.
 */
#include "machine/sound/write_ahead_queue.h"

#include <algorithm>

namespace tastenmeister {

WriteAheadQueue::WriteAheadQueue(int sampleRate, int aheadFrames, TimelineTuning tuning,
                                 int64_t start)
    // Rendered as soon as the news comes: no buffer's worth of lead needed.
    : committed_(sampleRate, 0, tuning),
      ahead_(committed_),
      aheadFrames_(aheadFrames),
      start_(start) {}

WriteAheadQueue::Write WriteAheadQueue::update(Clock::time_point now, int64_t frontier,
                                               TimelineNews& news, double driftPpm) {
  frontier = std::max(frontier - start_, committed_.position());
  // What the device took was rendered from this same state and news.
  committed_.advanceTo(frontier);
  // Must be read before applyNews, which empties news.stamps.
  const bool fromSilence =
      (!started_ || committed_.idle()) && !news.stamps.empty() && news.stamps.front().fromNow;
  const bool changed = !started_ || !news.stamps.empty() || news.horizon != horizon_ ||
                       news.waitingForInput != waitingForInput_;
  horizon_ = news.horizon;
  waitingForInput_ = news.waitingForInput;
  committed_.applyNews(news);
  const bool moved = committed_.observe(now, 0, driftPpm);
  started_ = true;

  int64_t from = written_;
  if (changed || moved || written_ < frontier) {
    ahead_ = committed_;
    from = frontier;
  }
  const int64_t end = frontier + aheadFrames_;
  if (end <= from) return {start_ + from, nullptr, 0};
  // With aheadFrames_ 480, frontier 1000 and written_ 1400, this is 80 frames from 1400, or after
  // a change all 480 from 1000.
  const int frames = static_cast<int>(end - from);
  buffer_.resize(static_cast<size_t>(frames));
  ahead_.render(buffer_.data(), frames);
  written_ = end;
  // The samples lie in buffer_, so the pointer holds only until the next update.
  return {start_ + from, buffer_.data(), frames, fromSilence && from == frontier};
}

}  // namespace tastenmeister
