#include "machine/sound/background_start.h"

#include <atomic>
#include <thread>

namespace tastenmeister {

namespace {

class BackgroundStart : public SoundOutput {
 public:
  explicit BackgroundStart(std::function<std::unique_ptr<SoundOutput>()> start)
      : starter_([this, start = std::move(start)] {
          output_ = start();
          ready_.store(output_.get());
          // Whatever news came meanwhile waits in the link: the output is
          // woken once to take it.
          output_->wake(true);
        }) {}
  ~BackgroundStart() override {
    starter_.join();
    output_.reset();
  }
  BackgroundStart(const BackgroundStart&) = delete;
  BackgroundStart& operator=(const BackgroundStart&) = delete;

  void wake(bool stamped) override {
    if (SoundOutput* output = ready_.load()) output->wake(stamped);
  }

 private:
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
