#include "platform/files/host_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tastenmeister {
namespace {

namespace fs = std::filesystem;

// The parts of a path and a path put together as the standard library's
// paths give them, for the paths the program meets.
TEST(HostPath, TakesPathsApartAndTogetherAsTheSystemReadsThem) {
  const char* paths[] = {
      "morsinit.txt", "texte/funk.txt", "/tmp/a/b.txt", "/b.txt", "a//b", "a/b/", "/", ""};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(fs::path(path).parent_path().string(), parentFolder(path));
    EXPECT_EQ(fs::path(path).filename().string(), lastName(path));
  }
  const char* names[] = {"morsinit.txt", "texte/funk.txt", "/etc/x", ""};
  const char* folders[] = {"", "/tmp/tasten-1", "/tmp/tasten-1/", "ordner", "/"};
  for (const char* folder : folders) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(folder) + " + " + name);
      EXPECT_EQ((fs::path(folder) / name).string(), joinPath(folder, name));
    }
  }
}

}  // namespace
}  // namespace tastenmeister
