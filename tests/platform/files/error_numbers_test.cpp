/*
 * Pins how an errno and the file step it struck at turn into an error number and a German reason.
 * One test checks chosen pairs against fixed numbers; the other sweeps errno values, steps and
 * file types and requires number and reason to agree.
 */
#include "platform/files/error_numbers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>

namespace tastenmeister {
namespace {

TEST(ErrorNumbers, FollowTheFamiliarNumbers) {
  struct Case {
    int err;
    FileStep step;
    int number;
  };
  // EIO shows that the step matters: 100 when reading, 101 when writing or closing. ENOSPC gives
  // 101 even at open.
  const Case cases[] = {
      {ENOENT, FileStep::kOpen, 2},   {ENOTDIR, FileStep::kOpen, 3},  {EACCES, FileStep::kOpen, 5},
      {EROFS, FileStep::kWrite, 5},   {EIO, FileStep::kRead, 100},    {EIO, FileStep::kWrite, 101},
      {EFBIG, FileStep::kWrite, 101}, {ENOSPC, FileStep::kOpen, 101}, {EIO, FileStep::kClose, 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.number, errorNumberFor(c.err, c.step)) << "errno " << c.err;
  }
}

// Whatever the failure, the reason in the detail line says the same as the
// number: never access denied with the reason of a write error.
TEST(ErrorNumbers, TheReasonAlwaysFitsTheNumber) {
  const std::map<int, std::set<std::string>> fitting = {
      {2, {"Datei nicht gefunden"}},
      {3, {"Pfad nicht gefunden"}},
      {4, {"zu viele offene Dateien"}},
      {5,
       {"Zugriff verweigert", "ist ein Verzeichnis", "niemand liest mit",
        "ist ein Socket, keine Datei"}},
      {100, {"Lesefehler", "Ein-/Ausgabefehler"}},
      {101,
       {"Schreibfehler", "Ein-/Ausgabefehler", "kein Platz mehr auf dem Datenträger",
        "Datei zu groß", "niemand liest mehr mit"}},
  };
  // Linux errno values end at 133 (EHWPOISON); gaps such as 41 need a fitting pair too.
  for (int err = 1; err < 134; ++err) {
    for (FileStep step : {FileStep::kOpen, FileStep::kRead, FileStep::kWrite, FileStep::kClose}) {
      // The type goes only to germanReason, so it can change the wording but not the number.
      for (mode_t type : {mode_t{0}, mode_t{S_IFREG}, mode_t{S_IFIFO}, mode_t{S_IFSOCK}}) {
        const int number = errorNumberFor(err, step);
        const std::string reason = germanReason(err, step, type);
        // Stops here on an unlisted number, since fitting.at would throw for it.
        ASSERT_TRUE(fitting.count(number)) << "errno " << err << ": number " << number;
        EXPECT_TRUE(fitting.at(number).count(reason))
            << "errno " << err << ", step " << static_cast<int>(step) << ", type " << type << ": "
            << number << " with \"" << reason << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace tastenmeister
