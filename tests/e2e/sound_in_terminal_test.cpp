#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio_measure.h"
#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

const char kTitle[] = "╡ Tastenmeister V3.0 ╞";

// The samples SDL's disk driver wrote: 32-bit floats, one channel, 48 kHz.
std::vector<float> samplesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

TEST(SoundInTerminal, ATypedSpeedSetsTheLengthOfTheTypingModesTones) {
  SessionOptions options;
  std::filesystem::path audio = std::filesystem::temp_directory_path() /
                                ("tasten-e2e-audio-" + std::to_string(::getpid()) + ".raw");
  options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", audio.string()}};
  {
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText(kTitle)) << session.screenDump();
    session.type(keys::kDown);
    session.type("50");
    for (int row = 2; row < 11; ++row) session.type(keys::kDown);
    ASSERT_TRUE(session.waitFor([&] { return session.cell(8, 17).text == ">"; }))
        << session.screenDump();
    session.type(keys::kEnter);
    ASSERT_TRUE(session.waitForText("Buchstaben drücken", 6)) << session.screenDump();
    session.type("e");
    ASSERT_TRUE(session.waitFor([&] { return session.cell(6, 7).text == "e"; }));
    session.type(keys::kEsc);  // read once the letter and its gaps are over
    ASSERT_TRUE(session.waitForText("Eingabe der Morse-Parameter", 4, std::chrono::seconds(10)))
        << session.screenDump();
    session.type(keys::kEsc);
    ASSERT_EQ(ExitStatus::exited(0), session.waitForExit());
  }
  std::vector<float> samples = samplesOf(audio);
  std::filesystem::remove(audio);
  // Measured for the 900 Hz pitch; the first digit's 1000 Hz tone before it
  // breaks up into short pieces under that envelope and is passed over.
  std::vector<double> envelope = toneEnvelope(samples, 48000.0 / 900);
  std::vector<MeasuredTone> tones = findTones(envelope, steadyAmplitude(envelope));
  std::vector<double> longTones;
  for (const MeasuredTone& tone : tones) {
    if (tone.length() > 200 * 48.0) longTones.push_back(tone.length());
  }
  // The dot of "e": 35 steps of 10 ms at speed 50 (455 ms at the old speed).
  // The disk driver is not paced like a sound card (whole milliseconds of
  // sleep per buffer) while the program's waits are real, so a few per cent
  // of slack here; lengths exact to the sample are measured on a paced
  // device by the benchmarks in bench/.
  ASSERT_EQ(1u, longTones.size());
  EXPECT_NEAR(350 * 48.0, longTones[0], 0.06 * 350 * 48.0);
}

// A sound server that takes the connection and never says a word.
class SilentServer {
 public:
  SilentServer() {
    path_ = std::filesystem::temp_directory_path() /
            ("tasten-silent-" + std::to_string(::getpid()) + ".sock");
    std::filesystem::remove(path_);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0) {
      ADD_FAILURE() << "no socket at " << path_;
    }
  }
  ~SilentServer() {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  std::string address() const { return "unix:" + path_.string(); }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

TEST(SoundInTerminal, ASoundServerThatNeverAnswersHoldsNothingUp) {
  SilentServer server;
  SessionOptions options;
  // No SDL driver named: the sound goes to the sound server.
  options.environment = {{"SDL_AUDIODRIVER", ""}, {"PULSE_SERVER", server.address()}};
  TerminalSession session(options);
  ASSERT_NO_FATAL_FAILURE(typeALetterInTheTypingMode(session));
  // Back on the form once the letter has sounded (silently, on time).
  session.type(keys::kEsc);
  ASSERT_TRUE(session.waitFor([&] { return !session.shows("Buchstaben drücken"); },
                              std::chrono::seconds(5)))
      << session.screenDump();
  session.type(keys::kEsc);
  EXPECT_EQ(ExitStatus::exited(0), session.waitForExit(std::chrono::milliseconds(2000)))
      << session.screenDump();
}

}  // namespace
}  // namespace tastenmeister
