#include "machine/sound/background_start.h"

#include <atomic>
#include <thread>

#include "machine/blocked_signals_thread.h"

namespace tastenmeister {

namespace {

class BackgroundStart : public SoundOutput {
 public:
  explicit BackgroundStart(std::function<std::unique_ptr<SoundOutput>()> start)
      : start_(std::move(start)) {
    starter_ = threadWithSignalsBlocked([this] { begin(); });
    // Without a thread of its own the output starts here.
    if (!starter_.joinable()) begin();
  }
  ~BackgroundStart() override {
    if (starter_.joinable()) starter_.join();
    output_.reset();
  }
  BackgroundStart(const BackgroundStart&) = delete;
  BackgroundStart& operator=(const BackgroundStart&) = delete;

  void wake(bool stamped) override {
    if (SoundOutput* output = ready_.load()) output->wake(stamped);
  }

 private:
  void begin() {
    output_ = start_();
    ready_.store(output_.get());
    // Whatever news came meanwhile waits in the link: the output is
    // woken once to take it.
    output_->wake(true);
  }

  std::function<std::unique_ptr<SoundOutput>()> start_;
  std::unique_ptr<SoundOutput> output_;  // the starter's until ready_ is set
  std::atomic<SoundOutput*> ready_{nullptr};
  std::thread starter_;
};

}  // namespace

std::unique_ptr<SoundOutput> startInBackground(
    std::function<std::unique_ptr<SoundOutput>()> start) {
  return std::make_unique<BackgroundStart>(std::move(start));
}

}  // namespace tastenmeister
