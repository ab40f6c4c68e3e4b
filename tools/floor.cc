// matcher-floor: the floor of a whole matcher run. It does the system work
// the matcher cannot avoid and nothing else: reads standard input to its end
// in 64 KiB blocks, then writes the report file REPORT to standard output
// line by line, one write(2) per line.
//
//   matcher-floor REPORT < input > output
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write_all(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(STDOUT_FILENO, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fputs("usage: matcher-floor REPORT < input > output\n", stderr));
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror("matcher-floor: open");
    return 1;
  }
  std::string report;
  std::vector<char> block(size_t{64} << 10);
  for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) {
    report.append(block.data(), static_cast<size_t>(n));
  }
  close(fd);
  while (read(STDIN_FILENO, block.data(), block.size()) > 0) {
  }
  for (size_t start = 0; start < report.size();) {
    const size_t nl = report.find('\n', start);
    const size_t end = nl == std::string::npos ? report.size() : nl + 1;
    if (!write_all(report.data() + start, end - start)) return 1;
    start = end;
  }
  return 0;
}
