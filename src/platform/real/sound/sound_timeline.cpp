#include "platform/real/sound/sound_timeline.h"

#include <algorithm>
#include <limits>

namespace tastenmeister {

namespace {
constexpr double kInfinite = std::numeric_limits<double>::infinity();
// Stamps older than this when the device starts are left from before it.
constexpr double kStaleMs = 100.0;

AudioClock::duration fromMs(double ms) {
  return std::chrono::duration_cast<AudioClock::duration>(
      std::chrono::duration<double, std::milli>(ms));
}
}  // namespace

SoundTimeline::SoundTimeline(int sampleRate, int bufferFrames, TimelineTuning tuning)
    : sampleRate_(sampleRate),
      tuning_(tuning),
      synth_(sampleRate, tuning.amplitude),
      maxHalf_(tuning.edgeMs / 2 * sampleRate / 1000.0),
      staleLimit_(kStaleMs * sampleRate / 1000.0),
      // A buffer is rendered at once: everything up to its last sample plus
      // half an edge must be known when the device asks for it.
      lag_(fromMs(1000.0 * bufferFrames / sampleRate + tuning.edgeMs / 2 + tuning.marginMs)) {}

double SoundTimeline::samplesOf(AudioClock::duration d) const {
  return std::chrono::duration<double>(d).count() * sampleRate_;
}

double SoundTimeline::positionOf(AudioClock::time_point at) const {
  return anchorPos_ + samplesOf(at - anchorTime_);
}

AudioClock::time_point SoundTimeline::renderedUntil() const {
  const double seconds = (static_cast<double>(synth_.position()) - anchorPos_) / sampleRate_;
  return anchorTime_ +
         std::chrono::duration_cast<AudioClock::duration>(std::chrono::duration<double>(seconds));
}

double SoundTimeline::lead() const {
  if (leadCount_ == 0) return 0.0;
  return *std::max_element(leads_.begin(), leads_.begin() + static_cast<long>(leadCount_));
}

void SoundTimeline::take(TimelineNews& news) {
  pending_.insert(pending_.end(), news.stamps.begin(), news.stamps.end());
  news.stamps.clear();
  horizon_ = news.horizon;
  waitingForInput_ = news.waitingForInput;
}

void SoundTimeline::fill(float* out, int frames, AudioClock::time_point now) {
  observe(now, frames);
  render(out, frames);
}

void SoundTimeline::start(AudioClock::time_point now) {
  // Of stamps left from long ago (the device was away) only the last one
  // still matters: it says whether a tone sounds.
  const AudioClock::time_point stale = now - fromMs(kStaleMs);
  while (pending_.size() > 1 && pending_[1].at < stale) pending_.pop_front();
  // A stamp that has waited for the device starts the timeline, so that
  // its tone sounds whole.
  AudioClock::time_point from = now;
  for (const ToneStamp& stamp : pending_) {
    if (stamp.at >= stale) {
      from = std::min(from, stamp.at);
      break;
    }
  }
  anchorTime_ = from - lag_;
  anchorPos_ = static_cast<double>(synth_.position());
  started_ = true;
}

bool SoundTimeline::observe(AudioClock::time_point now, int frames) {
  if (!started_) start(now);
  leads_[leadNext_] = static_cast<double>(synth_.position()) - positionOf(now - lag_);
  leadNext_ = (leadNext_ + 1) % leads_.size();
  leadCount_ = std::min(leadCount_ + 1, leads_.size());
  if (!synth_.idle()) shortenLeft_ = tuning_.shortenPerSilenceMs * sampleRate_ / 1000.0;
  return synth_.idle() && absorbClockDifference(frames);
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

bool SoundTimeline::absorbClockDifference(int frames) {
  const double lead = this->lead();
  const bool waitingForInput = waitingForInput_ && pending_.empty() && renderedUntil() > horizon_;
  const double slackMs = waitingForInput ? tuning_.keyWaitSlackMs : tuning_.slackMs;
  double shift = 0.0;
  if (lead > 0.0) {
    shift = lead;  // the device runs ahead: wait longer in this silence
  } else if (lead < -slackMs * sampleRate_ / 1000.0) {
    shift = lead;  // the device fell behind: shorten this silence
    if (!pending_.empty()) {
      const double windowEnd = static_cast<double>(synth_.position()) + frames;
      const double room = positionOf(pending_.front().at) - maxHalf_ - windowEnd;
      shift = std::max(shift, -std::max(room, 0.0));
    }
    if (!waitingForInput) {
      shift = std::max(shift, -shortenLeft_);
      shortenLeft_ += shift;
    }
  }
  if (shift == 0.0) return false;
  shiftTimeline(shift);
  return true;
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
    // moves the rest of the timeline with it, so its length stays exact. The
    // program's own delays never get here: its timeline starts again from
    // now. Only a stamp left from long before the device opened keeps its end.
    if (hertz != 0 && synth_.idle() && late <= staleLimit_) shiftTimeline(late);
    position = earliest;
  }
  if (hertz != 0) {
    synth_.switchOn(position, half, hertz);
  } else {
    synth_.switchOff(position, half);
  }
  haveLastSwitch_ = true;
  lastSwitch_ = stamp.at;
  lastEdgeEnd_ = position + half;
}

}  // namespace tastenmeister
