// The command line of matcher-summary:
//
//   matcher-summary REPORT [--times FILE] [--every DURATION] [--tick DOLLARS] [-o OUT]
//
// Options may come before or after REPORT, as "--times FILE" or
// "--times=FILE". --help or -h anywhere asks for the usage alone.
#ifndef MATCHER_TOOLS_SUMMARY_ARGUMENTS_H_
#define MATCHER_TOOLS_SUMMARY_ARGUMENTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "fixed_point.h"

struct Arguments {
  bool help = false;
  std::string report;  // "-" for standard input
  std::string times;   // empty without --times
  std::string output;  // empty for standard output
  int64_t every = 0;   // nanoseconds; 0 without --every
  Tick tick;           // a tick of 1 writes prices in ticks
  bool tick_given = false;
};

struct ArgumentsRead {
  Arguments arguments;
  // Empty when the command line is good; else one line saying what is
  // wrong, without the program's name.
  std::string error;
};

ArgumentsRead read_arguments(int argc, const char* const* argv);

// The text for --help, ending with a newline.
std::string_view usage_text();

#endif  // MATCHER_TOOLS_SUMMARY_ARGUMENTS_H_
