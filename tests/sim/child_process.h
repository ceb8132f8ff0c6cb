#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tastenmeister {

// The exit code that body gives in a child process: the number of the
// RuntimeError it throws at expectedLocation, 0 when it throws none (250 for
// one thrown elsewhere, 251 for any other exception).
int exitCodeInChild(const std::function<void()>& body, const std::string& expectedLocation);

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
