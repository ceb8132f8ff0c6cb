#include "machine/morse_key/morse_key.h"
#include "machine/terminal/input_decoder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/morse_key/ctrl_keys.h"
#include "machine/morse_key/mouse_key.h"

namespace tastenmeister {
namespace {

constexpr uint8_t kNoButton = 0xFF;
constexpr uint8_t kButton1 = 0xEF;  // bit 4 low
constexpr uint8_t kButton2 = 0xDF;  // bit 5 low
constexpr uint8_t kBoth = 0xCF;

// A source that is asked, not told: a joystick.
struct PolledSource : MorseKeySource {
  uint8_t buttons = 0;
  bool fast = false;
  uint8_t held() override { return buttons; }
  bool needsFastPolling() const override { return fast; }
  int wakeFd() const override { return wake; }
  int wake = -1;
};

// The Morse key of the real platform, with a polled source in the joystick's place.
struct Rig {
  Rig() {
    std::vector<std::unique_ptr<MorseKeySource>> sources;
    sources.push_back(std::make_unique<MouseKey>());
    sources.push_back(std::make_unique<CtrlKeys>());
    auto polled = std::make_unique<PolledSource>();
    joystick = polled.get();
    sources.push_back(std::move(polled));
    key.emplace(std::move(sources));
  }
  // The terminal's bytes of one read.
  void read(const std::string& bytes) {
    for (const InputEvent& event :
         decodeInput({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) {
      key->handleReport(event);
    }
  }
  // The port bytes of n readings.
  std::vector<int> readings(int n) {
    std::vector<int> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back(key->read());
    return bytes;
  }

  PolledSource* joystick = nullptr;
  std::optional<MorseKey> key;
};

struct Case {
  const char* what;
  std::string bytes;
  uint8_t joystick;
  uint8_t port;
};

const Case kCases[] = {
    {"nothing held", "", 0, kNoButton},
    {"left button held", "\x1b[<0;5;5M", 0, kButton1},
    {"right button held", "\x1b[<2;5;5M", 0, kButton2},
    {"middle button is no key", "\x1b[<1;5;5M", 0, kNoButton},
    {"left pressed and released", "\x1b[<0;5;5M\x1b[<0;5;5m", 0, kNoButton},
    {"chord, left released first", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<0;1;1m", 0, kButton2},
    {"keys between do not matter", "\x1b[<0;1;1Mab\x1b[A", 0, kButton1},
    {"X10 press", "\x1b[M !!", 0, kButton1},
    {"X10 release lets go of every button", "\x1b[M !!\x1b[M\"!!\x1b[M#!!", 0, kNoButton},
    {"Left Ctrl held", "\x1b[57442;5u\x1b[57442;5:2u", 0, kButton1},
    {"Right Ctrl held", "\x1b[57448;5u", 0, kButton2},
    {"Left Ctrl pressed and released", "\x1b[57442;5u\x1b[57442;1:3u", 0, kNoButton},
    {"Ctrl let go, mouse still held", "\x1b[<0;1;1M\x1b[57442u\x1b[57442;1:3u", 0, kButton1},
    {"joystick's first button", "", 1, kButton1},
    {"joystick's second button", "", 2, kButton2},
    {"mouse and joystick together", "\x1b[<0;1;1M", 2, kBoth},
    {"Ctrl and mouse together", "\x1b[<2;1;1M\x1b[57442u", 0, kBoth},
};

TEST(MorseKey, EverySourceMakesThePortByte) {
  for (const Case& c : kCases) {
    Rig rig;
    rig.joystick->buttons = c.joystick;
    rig.read(c.bytes);
    // Once every state in between has been shown.
    rig.readings(20);
    EXPECT_EQ(int(c.port), int(rig.key->read())) << c.what;
  }
}

TEST(MorseKey, ATapInOneReadIsShownByTwoReadings) {
  for (const char* tap : {"\x1b[<0;5;5M\x1b[<0;5;5m", "\x1b[57448u\x1b[57448;1:3u"}) {
    SCOPED_TRACE(tap);
    Rig rig;
    rig.read(tap);
    EXPECT_TRUE(rig.key->changeUnread());
    uint8_t down = tap[3] == '0' ? kButton1 : kButton2;
    // The keying loop asks for button 1, then button 2: both readings see the tap.
    EXPECT_EQ((std::vector<int>{down, down, kNoButton, kNoButton}), rig.readings(4));
    EXPECT_FALSE(rig.key->changeUnread());
  }
}

TEST(MorseKey, AReleaseAndAPressInOneReadAreTwoSignals) {
  Rig rig;
  rig.read("\x1b[57442u");
  EXPECT_EQ((std::vector<int>{kButton1, kButton1, kButton1}), rig.readings(3));
  // Let go and pressed again at once, then a mouse tap.
  rig.read("\x1b[57442;1:3u\x1b[57442u\x1b[57442;1:3u\x1b[<0;5;5M\x1b[<0;5;5m");
  EXPECT_EQ((std::vector<int>{kNoButton, kNoButton, kButton1, kButton1, kNoButton, kNoButton,
                              kButton1, kButton1, kNoButton}),
            rig.readings(9));
}

TEST(MorseKey, ForgettingLetsGoOfWhatTheTerminalReported) {
  Rig rig;
  rig.joystick->buttons = 2;
  rig.read("\x1b[<0;5;5M\x1b[57442u");
  rig.readings(3);
  rig.key->forget();
  // The joystick is asked again; the mouse and Ctrl keys are up.
  EXPECT_EQ(int(kButton2), int(rig.key->read()));
  EXPECT_EQ(int(kButton2), int(rig.key->read()));
}

TEST(MorseKey, OnlyAPolledSourceNeedsFastPolling) {
  Rig rig;
  EXPECT_FALSE(rig.key->needsFastPolling());
  rig.joystick->fast = true;
  EXPECT_TRUE(rig.key->needsFastPolling());
}

// The console's switches and a joystick's plugging both wake the wait.
TEST(MorseKey, AWaitWakesForEverySourceThatHasNews) {
  auto readable = [](int fd) {
    pollfd wait{fd, POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1;
  };
  std::vector<std::unique_ptr<MorseKeySource>> sources;
  std::vector<PolledSource*> polled;
  int pipes[2][2];
  for (auto& ends : pipes) {
    ASSERT_EQ(0, ::pipe(ends));
    auto source = std::make_unique<PolledSource>();
    source->wake = ends[0];
    polled.push_back(source.get());
    sources.push_back(std::move(source));
  }
  MorseKey key(std::move(sources));
  ASSERT_GE(key.wakeFd(), 0);
  EXPECT_FALSE(readable(key.wakeFd()));
  for (auto& ends : pipes) {
    ASSERT_EQ(1, ::write(ends[1], "x", 1));
    EXPECT_TRUE(readable(key.wakeFd()));
    char byte = 0;
    ASSERT_EQ(1, ::read(ends[0], &byte, 1));
    EXPECT_FALSE(readable(key.wakeFd()));
  }
  // The second source's descriptor closed and made again under its number.
  ::close(pipes[1][0]);
  ::close(pipes[1][1]);
  ASSERT_EQ(0, ::pipe(pipes[1]));
  ASSERT_EQ(polled[1]->wake, pipes[1][0]);
  ASSERT_EQ(1, ::write(pipes[1][1], "x", 1));
  EXPECT_TRUE(readable(key.wakeFd()));
  for (auto& ends : pipes) {
    ::close(ends[0]);
    ::close(ends[1]);
  }
}

}  // namespace
}  // namespace tastenmeister
