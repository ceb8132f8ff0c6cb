#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program/form/form_draw.h"
#include "program/form/form_engine.h"
#include "platform/cp437.h"
#include "program/shell/form_setup.h"
#include "sim/key_strings.h"
#include "sim/sim_platform.h"

namespace tastenmeister {

using namespace std::string_literals;

inline std::string repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// A tone as heard, with the form row whose marker was shown when it began.
struct HeardTone {
  int hertz;
  int64_t length;
  int markerRow;
  friend bool operator==(const HeardTone&, const HeardTone&) = default;
};

inline void PrintTo(const HeardTone& t, std::ostream* os) {
  *os << "{" << t.hertz << " Hz, " << t.length << " ms, marker on " << t.markerRow << "}";
}

// The main screen's form on the simulated platform, drawn on a blue screen.
struct FormRig {
  SimPlatform platform;
  FormTable form = makeMainForm();
  std::vector<int> markerRowsAtTones;

  FormRig() {
    platform.onToneOn = [this](int) { markerRowsAtTones.push_back(markerRow()); };
    platform.setBackground(1);
    platform.clearScreen();
  }

  const TextScreen& screen() const { return platform.screen(); }

  // The form row of the one marker on the screen; -1 when there is none or
  // more than one, or when it stands anywhere but column 8 of the form rows.
  int markerRow() const {
    int found = -1;
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        if (screen().at(column, row).glyph != '>') continue;
        if (found != -1 || column != 8 || row < 7 || row > 21) return -1;
        found = row - 6;
      }
    }
    return found;
  }

  // The glyph bytes of value cells 32 to 32 + width - 1 of a form row.
  std::string valueCells(int formRow, int width) const {
    return screen().rowBytes(6 + formRow).substr(31, static_cast<size_t>(width));
  }

  std::vector<HeardTone> heard() const {
    std::vector<HeardTone> out;
    for (size_t i = 0; i < platform.tones().size(); ++i) {
      const Tone& tone = platform.tones()[i];
      out.push_back({tone.hertz, tone.length, markerRowsAtTones.at(i)});
    }
    return out;
  }

  // drawForm, then runForm over the scripted keys; nothing when the keys
  // ran out before the form ended.
  std::optional<FormResult> run(const std::string& keys) {
    drawForm(platform, form);
    return runKeys(keys);
  }

  // runForm alone, on whatever the screen shows.
  std::optional<FormResult> runKeys(const std::string& keys) {
    platform.keys(keys);
    try {
      return runForm(platform, form);
    } catch (const ScriptEnded&) {
      return std::nullopt;
    }
  }
};

// Centred as the help lines are: from column 41 - length div 2, blank elsewhere.
inline std::string centredRow(const std::string& utf8) {
  std::string cp437 = utf8ToCp437(utf8);
  size_t start = 40 - cp437.size() / 2;
  std::string row(80, ' ');
  row.replace(start, cp437.size(), cp437);
  return row;
}

}  // namespace tastenmeister
