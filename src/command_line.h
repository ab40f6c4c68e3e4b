// The command line: matcher reads no options but --help, -h and --version,
// which answer on standard output without reading standard input. Any other
// argument is ignored, and said to be on standard error.
#ifndef MATCHER_COMMAND_LINE_H_
#define MATCHER_COMMAND_LINE_H_

#include <string_view>

enum class CommandLine {
  kRun,                   // no arguments
  kRunIgnoringArguments,  // arguments, none of them a request
  kHelp,                  // --help or -h anywhere; takes precedence over --version
  kVersion,               // --version anywhere
};

CommandLine read_command_line(int argc, const char* const* argv);

// The text for --help, ending with a newline.
std::string_view usage_text();

#endif  // MATCHER_COMMAND_LINE_H_
