#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "terminal_checks.h"
#include "terminal_session.h"

namespace tastenmeister {
namespace {

// Locales the machine need not have installed, made in a folder of their own.
class LocalesInTerminal : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("tasten-locales-" + std::to_string(getpid())));
    std::filesystem::create_directories(*folder_);
    for (const char* charset : {"ISO-8859-1", "ISO-8859-15"}) make("de_DE", charset);
    make("ru_RU", "KOI8-R");
    make("ja_JP", "EUC-JP");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }
  static void make(const std::string& language, const std::string& charset) {
    std::string name = language + "." + charset;
    std::string command = "localedef -i " + language + " -f " + charset + " " +
                          (*folder_ / name).string() + " >/dev/null 2>&1";
    made_ = (std::system(command.c_str()) == 0) && made_;
  }
  static SessionOptions inLocale(const std::string& lang, bool utf8Terminal) {
    SessionOptions options;
    options.environment = {{"TERM", "xterm"}, {"LOCPATH", folder_->string()}, {"LANG", lang}};
    options.utf8 = utf8Terminal;
    return options;
  }

  static std::filesystem::path* folder_;
  static bool made_;
};

std::filesystem::path* LocalesInTerminal::folder_ = nullptr;
bool LocalesInTerminal::made_ = true;

TEST_F(LocalesInTerminal, ALatinOneTerminalGetsItsUmlautsAndItsLineDrawingSet) {
  ASSERT_TRUE(made_) << "localedef could not make the test's locales";
  for (const char* lang : {"de_DE.ISO-8859-1", "de_DE.ISO-8859-15"}) {
    TerminalSession session(inLocale(lang, false));
    // This cell is the frame's bottom right corner, where a UTF-8 session shows the double ╝.
    ASSERT_TRUE(session.waitFor([&] { return session.text(79, 25, 1) == "┘"; }))
        << lang << "\n"
        << session.screenDump();
    // The emulator knows no Latin-1 glyphs (it shows their low seven bits):
    // the umlauts are looked for in what the program sent.
    auto sent = [&](const std::string& bytes) {
      return session.output().find(bytes) != std::string::npos;
    };
    // \366, \374 and \344 are ö, ü and ä in both Latin sets. An octal escape ends after three
    // digits, while a hex one would run on into the f of "Prüft".
    EXPECT_TRUE(sent("Piepstonh\366he:")) << lang;
    EXPECT_TRUE(sent("Pr\374ft deine Morsef\344higkeiten")) << lang;
    // Double lines drawn with the single ones of the terminal's own set.
    EXPECT_EQ("┌", session.text(2, 1, 1)) << lang;
    EXPECT_EQ("┤ Tastenmeister V3.0 ├", session.text(30, 1, 22)) << lang;
    EXPECT_EQ("│", session.text(2, 12, 1)) << lang;
    // Nothing of UTF-8 reaches the terminal.
    EXPECT_FALSE(sent("\303")) << lang;
    // In UTF-8, \303 would begin an umlaut and \342 a line drawing character.
    EXPECT_FALSE(sent("\342")) << lang;

    // An umlaut typed in the terminal's set comes back as one.
    size_t before = session.output().size();
    session.type("\344");
    EXPECT_TRUE(session.waitFor([&] {
      // The search begins where the output ended before the key, because the ä of
      // "Morsefähigkeiten" has been sent already.
      return session.output().find('\344', before) != std::string::npos;
    })) << lang
        << "\n"
        << session.screenDump();
  }
}

// The bytes 128-159 of a single-byte set: in the ISO 8859 sets its C1
// controls, so 0x9D opens a string that types nothing while the umlaut after
// it types; in KOI8-R characters, so 0x9D is the ² it shows there.
TEST_F(LocalesInTerminal, TheBytesBelow160AreControlsOrCharactersAsTheSetHasThem) {
  ASSERT_TRUE(made_) << "localedef could not make the test's locales";
  struct Typed {
    const char* lang;
    std::string bytes;
    std::string saved;  // CP437
  };
  const Typed cases[] = {
      {"de_DE.ISO-8859-1",
       "\x9d"
       "0;evil\x07"
       "\xe4"
       "b\x90q#0\x9c"
       "c",
       "\x84"
       "bc"},
      {"de_DE.ISO-8859-15",
       "\x9d"
       "0;evil\x07"
       "\xe4"
       "b",
       "\x84"
       "b"},
      {"ru_RU.KOI8-R",
       "\x9d"
       "ab",
       "\xfd"
       "ab"},
  };
  for (const Typed& c : cases) {
    TerminalSession session(inLocale(c.lang, false));
    // The KOI8-R screen is beyond the emulator: what the program sent tells that it is up.
    ASSERT_TRUE(session.waitFor([&] {
      return session.output().find("Tastenmeister V3.0") != std::string::npos;
    })) << c.lang;
    session.type(c.bytes + std::string(keys::kEnter));
    session.type(keys::kEsc);
    ASSERT_EQ(ExitStatus::exited(0), session.waitForExit()) << c.lang;
    std::optional<std::string> settings = session.readFile("morsinit.txt");
    ASSERT_TRUE(settings.has_value()) << c.lang;
    EXPECT_EQ(c.saved + "\r\n", settings->substr(0, settings->find('\n') + 1)) << c.lang;
  }
}

TEST_F(LocalesInTerminal, LocalesWithoutACharacterSetKeepUtf8) {
  for (const char* lang : {"", "C", "POSIX", "C.UTF-8"}) {
    SessionOptions options;
    options.environment = {{"LANG", lang}};
    TerminalSession session(options);
    ASSERT_TRUE(session.waitForText("Prüft deine Morsefähigkeiten", 21)) << lang << "\n"
                                                                         << session.screenDump();
    EXPECT_EQ("╔", session.text(2, 1, 1)) << lang;
    // The 22 counts screen columns, not bytes: 20 for the title and its spaces, and one for each
    // end piece.
    EXPECT_EQ("╡ Tastenmeister V3.0 ╞", session.text(30, 1, 22)) << lang;
  }
}

TEST_F(LocalesInTerminal, AnotherMultiByteSetIsRefusedAtTheStart) {
  ASSERT_TRUE(made_) << "localedef could not make the test's locales";
  TerminalSession session(inLocale("ja_JP.EUC-JP", true));
  expectRefusedAtOnce(session, "EUC-JP");
  EXPECT_NE(std::string::npos, session.output().find("UTF-8")) << session.output();
}

}  // namespace
}  // namespace tastenmeister
