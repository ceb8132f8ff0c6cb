#include "program/sending/file_playback.h"

#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/files/byte_file.h"
#include "platform/key_codes.h"
#include "program/screen/screen_ops.h"
#include "program/screen/text_panel.h"
#include "program/sending/file_playback_reader.h"
#include "program/sending/play_char.h"

namespace tastenmeister {

namespace {

// The file behind the name, or nothing when it cannot be played; check says why.
std::optional<ByteFile> openForPlayback(Platform& platform, std::string_view fileName,
                                        Platform::FileCheck& check) {
  check = platform.checkFile(fileName);
  if (check != Platform::FileCheck::kUsable) return std::nullopt;
  std::optional<ByteFile> file;
  file.emplace(platform.hostPath(fileName), "runFilePlayback");
  if (!file->isRegular()) {
    check = Platform::FileCheck::kMissing;
    return std::nullopt;
  }
  return file;
}

// The key code that a waiting key stands for: an extended key's scan code.
uint8_t readKeyCode(Platform& platform) {
  uint8_t code;
  do {
    code = platform.readKey();
  } while (code == key::kExtendedPrefix);
  return code;
}

// NUL bytes, which a sparse file's holes read as, have no code and take no
// time: a run of them is shown at once when it ends, the keys looked at after
// each block of it. True when a key is waiting.
bool passNulBytes(ModeContext& context, PlaybackReader& reader) {
  Platform& platform = context.platform;
  uint64_t passed = 0;
  bool keyWaiting = false;
  while (!keyWaiting) {
    const uint64_t count = reader.skipNulBytes();
    if (count == 0) break;
    passed += count;
    keyWaiting = platform.keyWaiting();
  }
  if (passed == 0) return false;
  panelWriteRepeated(platform, context.panel, 0, passed);
  playChar(platform, context.params, context.lastPlayedChar, 0);
  return keyWaiting;
}

}  // namespace

void runFilePlayback(ModeContext& context, std::string_view fileName) {
  Platform& platform = context.platform;
  Platform::FileCheck check{};
  std::optional<ByteFile> file = openForPlayback(platform, fileName, check);
  if (!file) {
    static const std::string notFound = utf8ToCp437("Datei nicht gefunden !");
    showFileUnusable(platform, check, notFound);
    return;
  }
  static const std::string help =
      utf8ToCp437("Mit <-/-> ein Wort zurück/vor, mit ↑/↓ einen Satz vor/zurück");
  std::string title = utf8ToCp437("╡ Vorlesen: ");
  title += fileName;
  title += utf8ToCp437(" ╞");
  drawModeScreen(platform, context.panel, title, help);

  PlaybackReader reader(*file);
  while (std::optional<uint8_t> byte = reader.next()) {
    platform.gotoXY(context.panel.x, context.panel.y);
    platform.write(*byte);
    panelAdvance(platform, context.panel);
    playChar(platform, context.params, context.lastPlayedChar, *byte);
    if (!platform.keyWaiting() && !passNulBytes(context, reader)) continue;
    if (!applyPlaybackKey(reader, readKeyCode(platform))) break;
  }
  file->close();
}

}  // namespace tastenmeister
