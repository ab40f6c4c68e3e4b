// The command line: matcher's options are --buffered (-b), which writes the
// report in blocks, --fills, which names the two orders of every fill on its
// TRADE line, and --help (-h) and --version, which answer on standard
// output without reading standard input. Any other argument is ignored, and
// said to be on standard error. Options are whole arguments: no bundling
// (-bh is an ignored argument) and no values.
#ifndef MATCHER_COMMAND_LINE_H_
#define MATCHER_COMMAND_LINE_H_

#include <string_view>

struct CommandLine {
  enum class Request {
    kRun,
    kHelp,     // --help or -h anywhere; takes precedence over --version
    kVersion,  // --version anywhere
  };
  Request request = Request::kRun;
  // --buffered or -b anywhere: the report in blocks, not a write per line.
  bool buffered = false;
  // --fills anywhere: each TRADE line also names its incoming and resting
  // orders by message number.
  bool fills = false;
  // An argument that is none of the options.
  bool ignored_arguments = false;
};

CommandLine read_command_line(int argc, const char* const* argv);

// The text for --help, ending with a newline.
std::string_view usage_text();

#endif  // MATCHER_COMMAND_LINE_H_
