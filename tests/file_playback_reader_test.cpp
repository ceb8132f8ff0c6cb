#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sending/file_playback_reader.h"
#include "sim/playback_script.h"

namespace tastenmeister {
namespace {

using namespace std::string_literals;

TEST(PlaybackReader, DecodesUtf8TextAndLeavesOtherTextAsItIs) {
  struct Case {
    std::string file;
    std::string played;  // CP437
  };
  const std::string ascii70k(70'000, 'a');
  const std::vector<Case> cases = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\x81\xE1"
       "e"},
      {"a\xF0\x9F\x98\x80"
       "b\xE2\x82\xAC",
       "ab"},  // no CP437 form: passed over
      {"\xEF\xBB\xBF"
       "ab",
       "ab"},  // byte order mark
      {"Gr\x81\xE1"
       "e",
       "Gr\x81\xE1"
       "e"},                                     // CP437 text
      {"\xC3\xBC x \xFF", "\xC3\xBC x \xFF"},    // invalid further on
      {"\xC0\xAF\xC3\xBC", "\xC0\xAF\xC3\xBC"},  // overlong form
      {"\xED\xA0\x80", "\xED\xA0\x80"},          // surrogate
      {"ab\xC3", "ab\xC3"},                      // cut off at the end
      {"\x01\x7F\xE2\x98\xBA", "\x01\x7F\x01"},  // the smiling face glyph
      {"", ""},
      // An invalid byte beyond the first look: UTF-8 up to it, bytes after it.
      {"\xC3\xBC" + ascii70k + "\xFF\xC3\xBC", "\x81" + ascii70k + "\xFF\xC3\xBC"},
  };
  for (const Case& c : cases) {
    for (size_t blockSize : {size_t{1}, size_t{3}, PlaybackReader::kDefaultBlockSize}) {
      SCOPED_TRACE("file of " + std::to_string(c.file.size()) + " bytes starting \"" +
                   c.file.substr(0, 12) + "\", block " + std::to_string(blockSize));
      EXPECT_EQ(c.played, playbackScript(c.file, {}, blockSize));
    }
  }
}

TEST(PlaybackReader, JumpsDoNotDependOnTheBlockSize) {
  // Keys: K/M word back/forward, P/H sentence back/forward, 0 none.
  struct Case {
    std::string file;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"eins zwei drei. vier fuenf. sechs sieben", "\0\0\0\0\0\0\0MMK\0\0KKK"s},
      {"eins zwei drei. vier fuenf. sechs sieben", "HHH\0P\0\0PP\0\0\0\0\0PPP"s},
      {"ab. \xC3\xBC\xC3\x9F cd. \xF0\x9F\x98\x80 ef", "\0\0\0\0\0KPHMMK\0KK"s},
      {"       ", "MKMKMKKK"},
      {"..........", "PPHPHHPPP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file \"" + c.file + "\"");
    std::string reference = playbackScript(c.file, c.keys);
    for (size_t blockSize = 1; blockSize <= 7; ++blockSize) {
      EXPECT_EQ(reference, playbackScript(c.file, c.keys, blockSize)) << "block " << blockSize;
    }
  }
}

// A large file of "x" with a few other bytes, made up as it is read.
class MarkedBytes final : public ByteSource {
 public:
  MarkedBytes(uint64_t size, std::map<uint64_t, uint8_t> marks)
      : size_(size), marks_(std::move(marks)) {}
  uint64_t size() const override { return size_; }
  void readAt(uint64_t offset, std::span<uint8_t> out) override {
    std::memset(out.data(), 'x', out.size());
    for (auto it = marks_.lower_bound(offset);
         it != marks_.end() && it->first < offset + out.size(); ++it) {
      out[static_cast<size_t>(it->first - offset)] = it->second;
    }
  }

 private:
  uint64_t size_;
  std::map<uint64_t, uint8_t> marks_;
};

TEST(PlaybackReader, PositionsBeyondFourGibibytes) {
  constexpr uint64_t k4G = uint64_t{1} << 32;
  MarkedBytes source(k4G + 4, {{0, 'a'}, {k4G + 1, ' '}, {k4G + 2, 'b'}, {k4G + 3, '.'}});
  PlaybackReader reader(source);
  EXPECT_EQ('a', reader.next());
  reader.jumpForward(' ');
  EXPECT_EQ(k4G + 2, reader.position());
  EXPECT_EQ('b', reader.next());
  EXPECT_EQ('.', reader.next());
  EXPECT_TRUE(reader.atEnd());
  reader.jumpBackward(' ');  // from the "." back to "b", just after the space
  EXPECT_EQ(k4G + 2, reader.position());
  reader.jumpBackward(' ');  // no space before that one: the start
  EXPECT_EQ(0u, reader.position());
}

}  // namespace
}  // namespace tastenmeister
