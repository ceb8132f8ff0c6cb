#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace tastenmeister {

// How soon a tone that resumes a paused stream is heard, over the last few
// resumes. Where the device rewinds what it has mixed ahead, that is at
// once, and pausing as soon as the program waits for a key costs the key
// nothing; where it does not (PipeWire, a sink loaded without rewinds), the
// tone waits for the device's next block, and a stream kept open is heard
// sooner.
class ResumeDelays {
 public:
  void add(double ms) {
    delays_[next_] = ms;
    next_ = (next_ + 1) % delays_.size();
    count_ = std::min(count_ + 1, delays_.size());
  }
  // The median of the last three within kQuickMs. Before any is known the
  // device is taken to rewind, as sound cards do: the first slow resume
  // says otherwise.
  bool quick() const {
    if (count_ == 0) return true;
    const double a = delays_[0], b = delays_[1], c = delays_[2];
    // Of two the sooner, of three the middle one.
    const double middle = count_ == 1   ? a
                          : count_ == 2 ? std::min(a, b)
                                        : std::max(std::min(a, b), std::min(std::max(a, b), c));
    return middle <= kQuickMs;
  }

  // The key's 3 ms, and the ms the server's reports are good to.
  static constexpr double kQuickMs = 5.0;

 private:
  std::array<double, 3> delays_{};
  size_t next_ = 0;
  size_t count_ = 0;
};

}  // namespace tastenmeister
