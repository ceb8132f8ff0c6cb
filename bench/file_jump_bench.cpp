// How long a word jump over a file of more than 4 GiB without a space takes,
// forward and backward, next to `cat FILE >/dev/null` on the same file from
// the page cache. Usage: file_jump_bench [--dense] [GiB]; the file is sparse
// unless --dense asks for real blocks of "x".
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/byte_file.h"
#include "program/sending/file_playback_reader.h"

using namespace tastenmeister;

namespace {

double secondsOf(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs (each gives its own seconds): the least disturbed
// by the rest of the machine.
double bestOf(int runs, const std::function<double()>& run) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, run());
  return best;
}

void catToDevNull(const std::string& file) {
  pid_t child = ::fork();
  if (child == 0) {
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    ::execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cat failed\n");
    std::exit(1);
  }
}

void makeFile(const std::string& file, uint64_t size, bool dense) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    std::perror(file.c_str());
    std::exit(1);
  }
  if (dense) {
    std::vector<char> block(1 << 20, 'x');
    for (uint64_t at = 0; at < size; at += block.size()) {
      auto length = static_cast<size_t>(std::min<uint64_t>(block.size(), size - at));
      if (::pwrite(fd, block.data(), length, static_cast<off_t>(at)) !=
          static_cast<ssize_t>(length)) {
        std::perror("pwrite");
        std::exit(1);
      }
    }
  }
  // A letter at each end, and not one space in between.
  if (::pwrite(fd, "a", 1, 0) != 1 || ::pwrite(fd, "z", 1, static_cast<off_t>(size - 1)) != 1) {
    std::perror("pwrite");
    std::exit(1);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  bool dense = false;
  double gib = 4.25;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dense") == 0) {
      dense = true;
    } else {
      gib = std::atof(argv[i]);
    }
  }
  auto size = static_cast<uint64_t>(gib * (uint64_t{1} << 30));
  if (size < 4) size = 4;

  std::string folder = (std::filesystem::temp_directory_path() / "jumpbench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string file = folder + "/ohne-leerzeichen.txt";
  makeFile(file, size, dense);
  catToDevNull(file);  // into the page cache

  const int runs = 3;
  double cat = bestOf(runs, [&] { return secondsOf([&] { catToDevNull(file); }); });
  double forward = bestOf(runs, [&] {
    ByteFile bytes(file, "bench");
    PlaybackReader reader(bytes);
    reader.next();
    double seconds = secondsOf([&] { reader.jumpForward(' '); });
    if (!reader.atEnd()) std::exit(1);
    return seconds;
  });
  double backward = bestOf(runs, [&] {
    ByteFile bytes(file, "bench");
    PlaybackReader reader(bytes);
    reader.jumpForward('.');  // to the end: there is no full stop either
    double seconds = secondsOf([&] { reader.jumpBackward(' '); });
    if (reader.position() != 0) std::exit(1);
    return seconds;
  });

  std::printf("file: %.2f GiB (%s), best of %d\n", static_cast<double>(size) / (1 << 30),
              dense ? "dense" : "sparse", runs);
  std::printf("cat FILE >/dev/null   %8.3f s\n", cat);
  std::printf("word jump forward     %8.3f s   ratio %.2f\n", forward, forward / cat);
  std::printf("word jump backward    %8.3f s   ratio %.2f\n", backward, backward / cat);
  std::printf("goal: ratio at most about 2\n");

  std::filesystem::remove_all(folder);
  return forward / cat <= 2.0 && backward / cat <= 2.0 ? 0 : 1;
}
