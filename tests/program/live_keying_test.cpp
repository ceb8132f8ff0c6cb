#include "program/receiving/live_keying.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/key_codes.h"
#include "sim/mode_rig.h"
#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// Scripts keying on the buttons from at (ms): "." a dot of 100 ms, "-" a dash
// of 300; after each element a gap of 100, or 300 before " ", or 700 before
// "/"; all of it slowed by the factor slow. Signals alternate between the two
// buttons. Returns the end of the last pause.
int64_t keyButtons(SimPlatform& platform, std::string_view text, int64_t at, int slow = 1) {
  int number = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.' && text[i] != '-') continue;
    platform.button(number, true, at);
    at += slow * (text[i] == '-' ? 300 : 100);
    platform.button(number, false, at);
    char next = i + 1 < text.size() ? text[i + 1] : '.';
    at += slow * (next == ' ' ? 300 : next == '/' ? 700 : 100);
    number = 3 - number;
  }
  return at;
}

// One run of the mode on a simulated platform of its own.
struct Session {
  void run() { runLiveKeying(rig.context); }
  // What the panel shows, up to its cursor.
  std::string shown() const {
    EXPECT_EQ(7, rig.panel.y);
    return cellsText(platform.screen(), 7, 6, rig.panel.x - 1);
  }

  SimPlatform platform;
  ModeRig rig{platform};
};

TEST(LiveKeying, DrawsItsScreenAndEndsOnEsc) {
  Session session;
  SimPlatform& platform = session.platform;
  platform.key(key::kEsc, 500);
  session.run();
  const TextScreen& screen = platform.screen();
  EXPECT_EQ("╡ Echtzeitmorsen ╞", cellsText(screen, 6, 32, 49));
  EXPECT_EQ("[Esc] = Abbruch, [L] = Mitschrift", cellsText(screen, 24, 25, 57));
  EXPECT_EQ(11, screen.at(25, 24).foreground);
  EXPECT_EQ("", session.shown());
  EXPECT_EQ(6, screen.cursorColumn());
  EXPECT_EQ(7, screen.cursorRow());
  EXPECT_EQ(14, screen.textColour());
  EXPECT_TRUE(platform.tones().empty());
  EXPECT_EQ(0u, platform.keysLeft());
  EXPECT_FALSE(std::filesystem::exists(platform.folder() / "morse.log"));
}

TEST(LiveKeying, NothingShowsUntilTheEleventhSignalBegins) {
  // The script runs out while the mode waits: for the eleventh key-down, or
  // with the eleventh signal held.
  for (bool eleventhHeld : {false, true}) {
    SCOPED_TRACE(eleventhHeld);
    Session session;
    SimPlatform& sim = session.platform;
    int64_t eleventh = keyButtons(sim, "... --- ... ./", 1000);
    if (eleventhHeld) sim.button(2, true, eleventh);
    EXPECT_THROW(session.run(), ScriptEnded);
    EXPECT_EQ(eleventhHeld ? "SOSE " : "", session.shown());
    if (eleventhHeld) {
      EXPECT_EQ(14, sim.screen().at(10, 7).foreground);
    }
    EXPECT_EQ(session.rig.panel.x, sim.screen().cursorColumn());
  }
}

TEST(LiveKeying, EscAroundTheTenthSignal) {
  struct Case {
    const char* what;
    int64_t escAfterTenthPress;  // ms; the tenth signal is a dot of 100 ms
    std::string shown;
  };
  const Case cases[] = {
      {"before the tenth", -50, ""},
      {"while the tenth is held", 50, ""},
      {"after the tenth: the eleventh signal", 800, "SOSE "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    SimPlatform& sim = session.platform;
    int64_t tenthPress = keyButtons(sim, "... --- ... ", 1000);
    keyButtons(sim, ".", tenthPress);
    sim.key(key::kEsc, tenthPress + c.escAfterTenthPress);
    session.run();
    EXPECT_EQ(c.shown, session.shown());
  }
}

TEST(LiveKeying, KeyboardKeysAndButtonsMakeSignals) {
  struct Case {
    const char* what;
    std::function<void(SimPlatform&, int64_t eleventh)> script;
    std::string shown;
  };
  const Case cases[] = {
      {"\"L\" after a word gap completes the letter, then stands alone as E",
       [](SimPlatform& sim, int64_t t) {
         t = keyButtons(sim, "-", t) + 900;
         sim.key('L', t);
         t = keyButtons(sim, "-", t + 300);
         sim.key(key::kEsc, t + 900);
       },
       "SOSE T ET "},
      {"a key just before a dash adds a leading dot",
       [](SimPlatform& sim, int64_t t) {
         sim.key('x', t);
         t = keyButtons(sim, "-", t + 100);
         sim.key(key::kEsc, t + 900);
       },
       "SOSE A "},
      {"a key while the button is held ends the signal; the next begins at once",
       [](SimPlatform& sim, int64_t t) {
         sim.button(1, true, t);
         sim.key('x', t + 100);
         sim.button(1, false, t + 1000);
         sim.key(key::kEsc, t + 2000);
       },
       "SOSE A "},
      {"an extended key is two signals",
       [](SimPlatform& sim, int64_t t) {
         sim.extendedKey(scan::kUp, t);
         sim.key(key::kEsc, t + 1000);
       },
       "SOSE I "},
      {"the scan code 27 ends the mode",
       [](SimPlatform& sim, int64_t t) {
         sim.extendedKey(key::kEsc, t);
         keyButtons(sim, "-", t + 1000);
       },
       "SOSE "},
      {"overlapping buttons are one signal",
       [](SimPlatform& sim, int64_t t) {
         sim.button(1, true, t);
         sim.button(2, true, t + 100);
         sim.button(1, false, t + 200);
         sim.button(2, false, t + 400);
         sim.key(key::kEsc, t + 1400);
       },
       "SOSE T "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    SimPlatform& sim = session.platform;
    c.script(sim, keyButtons(sim, "... --- ... ./", 1000));
    EXPECT_NO_THROW(session.run());
    EXPECT_EQ(c.shown, session.shown());
    EXPECT_FALSE(std::filesystem::exists(sim.folder() / "morse.log"));
  }
}

// Mouse and Ctrl reports are asked for only while the mode runs, and every
// way out of the mode ends them.
TEST(LiveKeying, TheMorseKeyIsInUseOnlyWhileTheModeRuns) {
  struct Case {
    const char* what;
    std::function<void(SimPlatform&)> script;
  };
  const Case cases[] = {
      {"Esc", [](SimPlatform& sim) { sim.key(key::kEsc, 500); }},
      {"the input ends", [](SimPlatform& sim) { sim.key('x', 500); }},
      {"the transcript cannot be written",
       [](SimPlatform& sim) {
         std::filesystem::create_directory(sim.folder() / "morse.log");
         sim.key('l', 500);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    SimPlatform& sim = session.platform;
    c.script(sim);
    bool inUseWhileRunning = false;
    sim.onReadKey = [&] { inUseWhileRunning = sim.morseKeyInUse(); };
    EXPECT_FALSE(sim.morseKeyInUse());
    try {
      session.run();
    } catch (const std::exception&) {
      // The end of the script, or the transcript's run-time error.
    }
    EXPECT_TRUE(inUseWhileRunning);
    EXPECT_FALSE(sim.morseKeyInUse());
  }
}

TEST(LiveKeying, EveryStartCalibratesAgain) {
  Session session;
  int64_t t = keyButtons(session.platform, "... --- ... ./", 1000);
  session.platform.key(key::kEsc, t);
  session.run();
  // Three times as slow: the first run's thresholds would read every dot as a dash.
  t = keyButtons(session.platform, "... --- ... ./", t + 1000, 3);
  session.platform.key(key::kEsc, t);
  session.run();
  EXPECT_EQ("SOSE ", session.shown());
}

}  // namespace
}  // namespace tastenmeister
