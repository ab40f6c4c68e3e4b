// matcher-floor: the floor of a whole matcher run. It does the system work
// the matcher cannot avoid and nothing else: reads standard input to its end
// in 64 KiB blocks, then writes a report that was ready before the input was
// read to standard output, one write(2) per line, each made as cheaply as
// the platform allows (raw_write, the matcher's own way).
//
//   matcher-floor [--libc] REPORT < input > output
//
// REPORT is mapped and its line ends found before standard input is read,
// so the writing loop does nothing but the calls. --libc makes them through
// the C library's write(), for comparison.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "io/raw_write.h"

namespace {

template <ssize_t (*kWrite)(int, const char*, size_t)>
bool write_lines(const char* text, const std::vector<size_t>& ends) {
  size_t start = 0;
  for (const size_t end : ends) {
    for (const char* p = text + start; p < text + end;) {
      const ssize_t n = kWrite(STDOUT_FILENO, p, static_cast<size_t>(text + end - p));
      if (n <= 0) return false;
      p += n;
    }
    start = end;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool libc = argc == 3 && std::string_view(argv[1]) == "--libc";
  if (argc != 2 && !libc) {
    static_cast<void>(
        std::fputs("usage: matcher-floor [--libc] REPORT < input > output\n", stderr));
    return 2;
  }
  const char* const path = argv[argc - 1];
  const int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror("matcher-floor: open");
    return 1;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  const char* text = "";
  if (size > 0) {
    void* const map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (map == MAP_FAILED) {
      std::perror("matcher-floor: mmap");
      return 1;
    }
    text = static_cast<const char*>(map);
  }
  close(fd);
  std::vector<size_t> ends;
  for (const char* p = text; p < text + size;) {
    const void* const nl = std::memchr(p, '\n', static_cast<size_t>(text + size - p));
    p = nl == nullptr ? text + size : static_cast<const char*>(nl) + 1;
    ends.push_back(static_cast<size_t>(p - text));
  }

  std::vector<char> block(size_t{64} << 10);
  while (read(STDIN_FILENO, block.data(), block.size()) > 0) {
  }
  const bool written =
      libc ? write_lines<portable_write>(text, ends) : write_lines<raw_write>(text, ends);
  return written ? 0 : 1;
}
