/*
 * Merges the buttons of the sources into one state and queues its changes, so that port readings
 * show them in order. Reports and readings both go through follow(), which queues a new state, and
 * advance(), which shows the oldest queued one once the present one has been read twice. read()
 * also advances after its reading, so changeUnread() tells at once when another state is due.
 */
#include "machine/morse_key/morse_key.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/game_port_bits.h"

namespace tastenmeister {

MorseKey::MorseKey(std::vector<std::unique_ptr<MorseKeySource>> sources)
    : sources_(std::move(sources)), held_(sources_.size(), 0) {}

uint8_t MorseKey::merged() const {
  uint8_t buttons = 0;
  for (uint8_t held : held_) buttons |= held;
  return buttons;
}

void MorseKey::follow(uint8_t buttons) {
  // The newest queued state counts here, not the shown one. A tap from rest: the press (1) is
  // shown at once, the release (0) is queued, two readings give 1, and the third gives 0.
  uint8_t latest = waiting_.empty() ? shown_ : waiting_.back();
  if (buttons != latest) {
    if (waiting_.size() < kMaxWaiting) {
      waiting_.push_back(buttons);
    } else {
      // Overwriting the last entry keeps the queue ending in the buttons' present state.
      waiting_.back() = buttons;
    }
  }
  advance();
}

void MorseKey::advance() {
  if (readsOfShown_ < kReadsPerState || waiting_.empty()) return;
  shown_ = waiting_.front();
  waiting_.pop_front();
  readsOfShown_ = 0;
}

void MorseKey::handleReport(const InputEvent& event) {
  bool changed = false;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i]->acceptReport(event)) {
      held_[i] = sources_[i]->held();
      changed = true;
    }
  }
  if (changed) follow(merged());
}

uint8_t MorseKey::read() {
  // Sources the terminal reports give what they last took; the others are asked now.
  for (size_t i = 0; i < sources_.size(); ++i) held_[i] = sources_[i]->held();
  follow(merged());
  lastRead_ = shown_;
  ++readsOfShown_;
  const uint8_t port = gamePortByte((shown_ & MorseKeySource::kButton1) != 0,
                                    (shown_ & MorseKeySource::kButton2) != 0);
  advance();
  return port;
}

bool MorseKey::needsFastPolling() const {
  for (const auto& source : sources_) {
    if (source->needsFastPolling()) return true;
  }
  return false;
}

MorseKey::~MorseKey() {
  if (wakeSet_ >= 0) ::close(wakeSet_);
}

int MorseKey::wakeFd() const {
  std::vector<int> fds;
  for (const auto& source : sources_) {
    if (source->wakeFd() >= 0) fds.push_back(source->wakeFd());
  }
  // A single descriptor is handed out as it is; the epoll set is made only for two or more.
  if (fds.size() <= 1) return fds.empty() ? -1 : fds.front();
  if (wakeSet_ < 0) wakeSet_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (wakeSet_ < 0) return fds.front();
  for (int fd : inWakeSet_) {
    if (std::find(fds.begin(), fds.end(), fd) == fds.end()) {
      ::epoll_ctl(wakeSet_, EPOLL_CTL_DEL, fd, nullptr);
    }
  }
  // A descriptor closed and opened again under its number has left the set:
  // only adding it again brings it back.
  for (int fd : fds) {
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(wakeSet_, EPOLL_CTL_MOD, fd, &event) != 0) {
      ::epoll_ctl(wakeSet_, EPOLL_CTL_ADD, fd, &event);
    }
  }
  inWakeSet_ = fds;
  return wakeSet_;
}

void MorseKey::forget() {
  for (auto& source : sources_) source->forget();
  std::fill(held_.begin(), held_.end(), 0);
  waiting_.clear();
  shown_ = 0;
  lastRead_ = 0;
  // The released state counts as read often enough, so the next press is shown without delay.
  readsOfShown_ = kReadsPerState;
}

}  // namespace tastenmeister
