#pragma once

#include <filesystem>

namespace tastenmeister {

// In a child: leave root behind, so that permission bits bind as for a user.
void becomePlainUser();

// Where a test that becomes the plain user makes its temporary folder, so
// that the user can reach it: the system's temporary folder, else /tmp.
// Empty when that user reaches neither (a private TMPDIR and no /tmp).
std::filesystem::path plainUserTempBase();
// The line a test skipped for an empty plainUserTempBase() gives.
inline constexpr const char* kNoPlainUserFolder =
    "the plain user (nobody) can reach neither TMPDIR nor /tmp";

}  // namespace tastenmeister
