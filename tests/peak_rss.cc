// peak_rss FILE PROGRAM [ARGUMENT...]: runs PROGRAM with this process's
// standard streams and writes its peak resident memory, in KiB, to FILE;
// exits as PROGRAM did (or 127 when it cannot be started, 128 + N on signal
// N).
//
// The kernel's count of a process's peak resident memory carries over from
// the process that forked it across exec: a test process that holds a large
// input would have its own peak counted for the program it starts. This
// launcher is small when it forks, so the count it reads is the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    static_cast<void>(std::fputs("usage: peak_rss FILE PROGRAM [ARGUMENT...]\n", stderr));
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || std::fclose(out) != 0) {
    return 127;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
