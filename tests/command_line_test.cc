// The command line: which arguments are options, and what is ignored.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Request = CommandLine::Request;

// Checks how arguments turn into a request and the buffered and ignored flags, and that the usage
// text keeps within 80 columns. read() puts a program name before the arguments, as main() would
// receive them; the array has no closing null pointer, so the count alone marks its end.
CommandLine read(std::vector<const char*> args) {
  args.insert(args.begin(), "matcher");
  return read_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, Options) {
  // The flags are reported whatever the request is: "--version -b" still sets buffered, and "x
  // --version" still sets ignored. Short options do not combine, so "-bh" is ignored whole, as is
  // an empty argument.
  const struct {
    std::vector<const char*> args;
    Request request;
    bool buffered;
    bool ignored;
  } cases[] = {
      {{}, Request::kRun, false, false},
      {{"-b"}, Request::kRun, true, false},
      {{"--buffered"}, Request::kRun, true, false},
      {{"-b", "--buffered", "-b"}, Request::kRun, true, false},
      {{"orders.txt", "-b"}, Request::kRun, true, true},
      {{"-bh"}, Request::kRun, false, true},
      {{"-B"}, Request::kRun, false, true},
      {{"--buffered="}, Request::kRun, false, true},
      {{"-"}, Request::kRun, false, true},
      {{""}, Request::kRun, false, true},
      {{"-h"}, Request::kHelp, false, false},
      {{"--version", "--help"}, Request::kHelp, false, false},
      {{"--version", "-b"}, Request::kVersion, true, false},
      {{"x", "--version"}, Request::kVersion, false, true},
  };
  for (const auto& c : cases) {
    std::string name;
    for (const char* arg : c.args) name += std::string(" ") + arg;
    SCOPED_TRACE(name);
    const CommandLine line = read(c.args);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.buffered, c.buffered);
    EXPECT_EQ(line.ignored_arguments, c.ignored);
  }
}

TEST(CommandLineTest, UsageFitsAnEightyColumnTerminal) {
  const std::string_view usage = usage_text();
  // The loop measures only lines that end in a newline, so a last line without one would go
  // unchecked.
  ASSERT_EQ(usage.back(), '\n');
  size_t start = 0;
  for (size_t end = usage.find('\n'); end != std::string_view::npos;
       start = end + 1, end = usage.find('\n', start)) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

}  // namespace
