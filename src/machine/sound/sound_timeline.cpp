#include "machine/sound/sound_timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "machine/sound/stale_stamps.h"

namespace tastenmeister {

namespace {
constexpr double kInfinite = std::numeric_limits<double>::infinity();
}  // namespace

SoundTimeline::SoundTimeline(int sampleRate, int bufferFrames, TimelineTuning tuning)
    : sampleRate_(sampleRate),
      tuning_(tuning),
      synth_(sampleRate, tuning.amplitude),
      maxHalf_(tuning.edgeMs / 2 * sampleRate / 1000.0),
      staleLimit_(msOf(kStartStaleAfter) * sampleRate / 1000.0),
      // A buffer is rendered at once: everything up to its last sample plus
      // half an edge must be known when the device asks for it.
      lag_(fromMs(1000.0 * bufferFrames / sampleRate + tuning.edgeMs / 2 + tuning.marginMs)),
      driftHeld_(std::min(tuning.driftHeldMs, tuning.lookaheadMs / 3) * sampleRate / 1000.0) {}

double SoundTimeline::samplesOf(Clock::duration d) const {
  return std::chrono::duration<double>(d).count() * sampleRate_;
}

double SoundTimeline::positionOf(Clock::time_point at) const {
  return anchorPos_ + samplesOf(at - anchorTime_);
}

Clock::time_point SoundTimeline::instantOf(double position) const {
  const double seconds = (position - anchorPos_) / sampleRate_;
  return anchorTime_ +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double SoundTimeline::lead() const {
  if (leadCount_ == 0) return 0.0;
  return *std::max_element(leads_.begin(), leads_.begin() + static_cast<long>(leadCount_));
}

void SoundTimeline::applyNews(TimelineNews& news) {
  pending_.insert(pending_.end(), news.stamps.begin(), news.stamps.end());
  news.stamps.clear();
  horizon_ = news.horizon;
  waitingForInput_ = news.waitingForInput;
}

void SoundTimeline::fill(float* out, int frames, Clock::time_point now, double driftPpm) {
  observe(now, frames, driftPpm);
  render(out, frames);
}

void SoundTimeline::start(Clock::time_point now) {
  const Clock::time_point stale = now - kStartStaleAfter;
  dropStaleStamps(pending_, stale);
  // A stamp that has waited for the device starts the timeline, so that
  // its tone sounds whole.
  Clock::time_point from = now;
  for (const ToneStamp& stamp : pending_) {
    if (stamp.at >= stale) {
      from = std::min(from, stamp.at);
      break;
    }
  }
  anchorTime_ = from - lag_;
  anchorPos_ = static_cast<double>(synth_.position());
  driftSince_ = now;
  started_ = true;
}

bool SoundTimeline::observe(Clock::time_point now, int frames, double driftPpm) {
  if (!started_) start(now);
  if (now > driftSince_) {
    driftOwed_ += driftPpm * 1e-6 * samplesOf(now - driftSince_);
    driftSince_ = now;
  }
  leads_[leadNext_] = static_cast<double>(synth_.position()) - positionOf(now - lag_);
  leadNext_ = (leadNext_ + 1) % leads_.size();
  leadCount_ = std::min(leadCount_ + 1, leads_.size());
  return synth_.idle() && followDevice(frames);
}

void SoundTimeline::render(float* out, int frames) {
  convertDue(frames);
  synth_.render(out, frames);
}

void SoundTimeline::advanceTo(int64_t position) {
  float discard[256];
  while (synth_.position() < position) {
    const int frames = static_cast<int>(std::min<int64_t>(256, position - synth_.position()));
    render(discard, frames);
  }
}

void SoundTimeline::shiftTimeline(double samples) {
  anchorPos_ += samples;
  for (size_t i = 0; i < leadCount_; ++i) leads_[i] -= samples;
}

bool SoundTimeline::waitingForKey() const {
  return waitingForInput_ && pending_.empty() && renderedUntil() > horizon_;
}

bool SoundTimeline::followDevice(int frames) {
  double shift = 0.0;
  if (waitingForKey()) {
    // Until the key comes no silence has a length to keep: back to where
    // the device stands, so that the key's tone sounds at once. That takes
    // up the drift so far as well.
    const double lead = this->lead();
    if (lead > 0.0 || lead < -tuning_.keyWaitSlackMs * sampleRate_ / 1000.0) shift = lead;
    driftOwed_ = 0.0;
  } else if (lead() > tuning_.lookaheadMs * sampleRate_ / 1000.0) {
    // The device has run ahead by more than the program's stamps come early
    // (it has been busy, or it drifted before its drift was known): this
    // silence waits for it, once, or the next stamps would come too late.
    shift = lead();
    driftOwed_ = 0.0;
  } else {
    shift = driftStep();
    if (shift < 0.0) {
      // Never past the next stamp, nor past the end of the current wait.
      const Clock::time_point next = pending_.empty() ? horizon_ : pending_.front().at;
      const double windowEnd = static_cast<double>(synth_.position()) + frames;
      const double room = positionOf(next) - maxHalf_ - windowEnd;
      shift = std::max(shift, -std::max(room, 0.0));
    }
    driftOwed_ -= shift;
    if (shift != 0.0) driftStepTaken_ = true;
  }
  if (shift == 0.0) return false;
  shiftTimeline(shift);
  return true;
}

double SoundTimeline::driftStep() const {
  // The drift alone: a silence changes by what the device's clock has
  // drifted since the last change, and by nothing else.
  if (driftHeld_ <= 0.0) {
    // Nothing may wait: all of it, a sample at least, since each change
    // rewrites what the server holds.
    return std::abs(driftOwed_) >= 1.0 ? driftOwed_ : 0.0;
  }
  // Beyond what may wait, a sample at least for the same reason.
  double step = 0.0;
  if (std::abs(driftOwed_) - driftHeld_ >= 1.0) {
    step = driftOwed_ - std::copysign(driftHeld_, driftOwed_);
  }
  if (!driftStepTaken_ && std::abs(driftOwed_ - step) >= tuning_.driftStepSamples) {
    step += std::copysign(tuning_.driftStepSamples, driftOwed_);
  }
  return step;
}

void SoundTimeline::convertDue(int frames) {
  const double windowStart = static_cast<double>(synth_.position());
  const double windowEnd = windowStart + frames;
  while (!pending_.empty()) {
    const ToneStamp stamp = pending_.front();
    const double position = positionOf(stamp.at);
    if (position - maxHalf_ >= windowEnd) break;
    pending_.pop_front();
    // Of stamps at one instant only the last counts (a 0 ms tone is silent).
    if (!pending_.empty() && pending_.front().at == stamp.at) continue;
    // A switching wholly in the past (the next one is also due) is dropped.
    if (!pending_.empty() && position < windowStart &&
        positionOf(pending_.front().at) < windowStart) {
      continue;
    }
    apply(stamp, position);
  }
}

void SoundTimeline::apply(const ToneStamp& stamp, double position) {
  const int hertz = ToneSynth::audible(stamp.hertz, sampleRate_) ? stamp.hertz : 0;
  const double now = static_cast<double>(synth_.position());
  if (hertz == 0 && !synth_.sounding()) return;
  if (hertz != 0 && synth_.sounding()) {
    synth_.switchOn(std::max({position, now, lastEdgeEnd_}), 0.0, hertz);
    haveLastSwitch_ = true;
    lastSwitch_ = stamp.at;
    return;
  }
  // An edge may take at most a quarter of the tone or silence on either side.
  const double sincePrevious = haveLastSwitch_ ? samplesOf(stamp.at - lastSwitch_) : kInfinite;
  double untilNext = kInfinite;
  if (!pending_.empty()) {
    untilNext = samplesOf(pending_.front().at - stamp.at);
  } else if (horizon_ > stamp.at) {
    untilNext = samplesOf(horizon_ - stamp.at);
  }
  const double half = std::min({maxHalf_, sincePrevious / 4, untilNext / 4});

  const double earliest = std::max(now, lastEdgeEnd_) + half;
  if (position < earliest) {
    const double late = earliest - position;
    // A tone that starts late (the device went on before its stamp came)
    // moves the rest of the timeline with it, so its length stays exact;
    // by the margin a stamp has as well, so that its end is not late too.
    // The program's own delays never get here: its timeline starts again
    // from now. Only a stamp left from long before the device opened keeps
    // its end.
    if (hertz != 0 && synth_.idle() && late <= staleLimit_) {
      const double moved = late + tuning_.marginMs * sampleRate_ / 1000.0;
      shiftTimeline(moved);
      position += moved;
    } else {
      position = earliest;
    }
  }
  if (hertz != 0) {
    synth_.switchOn(position, half, hertz);
    driftStepTaken_ = false;
  } else {
    synth_.switchOff(position, half);
  }
  haveLastSwitch_ = true;
  lastSwitch_ = stamp.at;
  lastEdgeEnd_ = position + half;
}

}  // namespace tastenmeister
