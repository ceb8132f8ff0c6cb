#include "platform/files/error_numbers.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/files/runtime_error.h"

namespace tastenmeister {

int errorNumberFor(int err, FileStep step) {
  switch (err) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    // A full disk or a size limit is a write error whichever step meets it.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:
      break;
  }
  switch (step) {
    case FileStep::kRead:
      return 100;
    case FileStep::kWrite:
    case FileStep::kClose:
      return 101;
    case FileStep::kOpen:
      break;
  }
  return 5;
}

std::string germanReason(int err, FileStep step, mode_t fileType) {
  const int number = errorNumberFor(err, step);
  switch (err) {
    case ENOENT:
      return "Datei nicht gefunden";
    case EISDIR:
      return "ist ein Verzeichnis";
    case ENXIO:
      // What open says of a FIFO that nobody reads and of a socket alike.
      if (number == 5 && S_ISFIFO(fileType)) return "niemand liest mit";
      if (number == 5 && S_ISSOCK(fileType)) return "ist ein Socket, keine Datei";
      break;
    case EPIPE:
      if (number == 101) return "niemand liest mehr mit";
      break;
    case ENOSPC:
    case EDQUOT:
      return "kein Platz mehr auf dem Datenträger";
    case EFBIG:
      return "Datei zu groß";
    case EIO:
      // An opening step counts as access denied: the reason says that instead.
      if (number != 5) return "Ein-/Ausgabefehler";
      break;
    default:
      break;
  }
  // Otherwise the reason is the error number's own, so that both always agree.
  switch (number) {
    case 2:
      return "Datei nicht gefunden";
    case 3:
      return "Pfad nicht gefunden";
    case 4:
      return "zu viele offene Dateien";
    case 5:
      return "Zugriff verweigert";
    case 100:
      return "Lesefehler";
    default:
      return "Schreibfehler";
  }
}

void throwFileError(int err, FileStep step, std::string_view location, std::string_view file) {
  mode_t fileType = 0;
  struct stat status {};
  if (err == ENXIO && ::stat(std::string(file).c_str(), &status) == 0) fileType = status.st_mode;
  std::string detail = "Datei \"" + std::string(file) + "\": " + germanReason(err, step, fileType);
  throw RuntimeError(errorNumberFor(err, step), std::string(location), std::move(detail));
}

}  // namespace tastenmeister
