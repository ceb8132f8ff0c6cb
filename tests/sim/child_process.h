#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "sim/plain_user.h"

namespace tastenmeister {

// The exit code that body gives in a child process: the number of the
// RuntimeError it throws at expectedLocation, 0 when it throws none (250 for
// one thrown elsewhere, 251 for any other exception).
int exitCodeInChild(const std::function<void()>& body, const std::string& expectedLocation);

// The text that body returns, run in a child process; empty when the child
// throws or dies.
std::string resultInChild(const std::function<std::string()>& body);

// In a child: lowers the limit of open files to those open now, so that
// opening one more fails with EMFILE.
void useUpFileDescriptors();

}  // namespace tastenmeister
