#include "destination.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_out.h"
#include "spool.h"

namespace lobster {

namespace {

// posixpath.normpath() of an absolute path.
std::string normalised(std::string_view path) {
  // POSIX keeps two leading slashes apart from one; three or more are one.
  const size_t slashes = path.starts_with("//") && !path.starts_with("///") ? 2 : 1;
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      names.push_back(name);
    } else if (!names.empty()) {
      names.pop_back();
    }
  }
  std::string result(slashes, '/');
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += '/';
    result += names[i];
  }
  return result;
}

// posixpath.dirname().
std::string dirname_of(const std::string& path) {
  std::string head = path.substr(0, path.rfind('/') + 1);
  if (head.find_first_not_of('/') != std::string::npos) {
    while (!head.empty() && head.back() == '/') head.pop_back();
  }
  return head;
}

std::string count_line(uint32_t count) {
  return std::to_string(count) + "\n";
}

int write_everything(int fd, MessageOut& out) {
  const std::string count = count_line(out.count);
  if (const int error = write_all(fd, count.data(), count.size()); error != 0) return error;
  if (const int error = copy_spool(out.spool, fd); error != 0) return error;
  return write_all(fd, out.block.get(), out.used);
}

int place_in_file(const Destination& destination, MessageOut& out) {
  std::string temporary;
  int error = write_beside(
      destination, [&](int fd) { return write_everything(fd, out); }, temporary);
  if (error == 0 && rename(temporary.c_str(), destination.path.c_str()) != 0) {
    error = errno;
    unlink(temporary.c_str());
  }
  return error;
}

}  // namespace

std::string folder_of(std::string_view path, std::string_view working_folder) {
  std::string absolute;
  if (!path.starts_with('/')) {
    absolute = working_folder;
    absolute += '/';
  }
  absolute += path;
  return dirname_of(normalised(absolute));
}

Destination destination_for(const std::optional<std::string>& output) {
  Destination destination;
  if (!output) {
    destination.shown = "standard output";
    return destination;
  }
  destination.standard_output = false;
  destination.path = *output;
  destination.shown = output->empty() ? "standard output" : *output;
  std::string working_folder;
  if (!output->starts_with('/')) {
    std::vector<char> buffer(PATH_MAX);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) {
        destination.directory_error = errno;
        return destination;
      }
      buffer.resize(buffer.size() * 2);
    }
    working_folder = buffer.data();
  }
  destination.directory = folder_of(*output, working_folder);
  return destination;
}

int write_beside(const Destination& destination, const std::function<int(int)>& write,
                 std::string& temporary) {
  if (destination.directory_error != 0) return destination.directory_error;
  const std::string_view path = destination.path;
  const std::string_view base = path.substr(path.find_last_of('/') + 1);
  temporary = destination.directory;
  if (temporary.back() != '/') temporary += '/';
  temporary += ".";
  temporary += base;
  temporary += ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = write(fd);
  // mkstemp's 0600 is for the half-written file; the result gets what any
  // new file would.
  if (error == 0) {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) error = errno;
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

int place_output(const Destination& destination, MessageOut& out) {
  if (!destination.standard_output) return place_in_file(destination, out);
  return write_everything(STDOUT_FILENO, out);
}

}  // namespace lobster
