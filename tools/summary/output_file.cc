/*
 * Sends text to standard output, or to a temporary file that replaces the target on commit. open()
 * comes first, then the writes, then commit(). The first error is kept in error_ and stops later
 * writes and the rename, and a non-empty temporary_ tells the destructor that a file is left to
 * remove.
 */
#include "output_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

OutputFile::~OutputFile() {
  if (temporary_.empty()) return;
  if (file_ != nullptr) static_cast<void>(std::fclose(file_));
  static_cast<void>(unlink(temporary_.c_str()));
}

int OutputFile::open(const std::string& path) {
  if (path.empty()) {
    file_ = stdout;
    return 0;
  }
  path_ = path;
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = directory + "." + name + ".XXXXXX";
  // mkstemp fills in the X's in place, so it needs a writable, terminated copy. For out/day.csv
  // the pattern is out/.day.csv.XXXXXX.
  std::vector<char> text(pattern.begin(), pattern.end());
  text.push_back('\0');
  const int fd = mkstemp(text.data());
  if (fd < 0) return errno;
  // Set before fdopen, so that the file is removed even when that fails.
  temporary_ = text.data();
  file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    const int error = errno;
    static_cast<void>(close(fd));
    return error;
  }
  return 0;
}

int OutputFile::write(std::string_view text) {
  if (error_ == 0 && !text.empty() &&
      std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    error_ = errno != 0 ? errno : EIO;
  }
  return error_;
}

int OutputFile::commit() {
  if (error_ == 0 && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
  if (error_ != 0 || temporary_.empty()) return error_;
  // mkstemp's 0600 is for the file while it is written; the result gets
  // what any new file would.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fileno(file_), 0666 & ~mask) != 0) error_ = errno;
  std::FILE* const file = file_;
  // Cleared first, as the destructor must not close the stream again, even when fclose fails.
  file_ = nullptr;
  if (std::fclose(file) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
  if (error_ == 0) temporary_.clear();
  return error_;
}
