#include <gtest/gtest.h>

#include <string>

#include "sim/sim_platform.h"

namespace tastenmeister {
namespace {

// A longer name opens the file of its first 79 characters, in the existence
// test and for the file's path alike.
TEST(FileNames, ANameCountsUpToItsFirst79Characters) {
  SimPlatform platform;
  const std::string name(79, 'n');
  platform.files().write(name, "sos");
  struct Case {
    std::string name;
    bool exists;
  };
  const Case cases[] = {
      {name, true},
      {name + "rest", true},
      {name.substr(0, 78), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.exists, platform.fileExists(c.name)) << c.name.size() << " characters";
  }
  EXPECT_EQ((platform.folder() / name).string(), platform.hostPath(name + "rest"));
}

}  // namespace
}  // namespace tastenmeister
