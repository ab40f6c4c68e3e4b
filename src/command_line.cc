/*
 * Turns the argument vector into a CommandLine and holds the text that answers a help request. The
 * loop only records which options occur, and the request is settled after it, so the order and
 * repetition of arguments do not matter. With no arguments the defaults stand, and the request
 * stays kRun.
 */
#include "command_line.h"

CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool help = false;
  bool version = false;
  // Starts at 1, because argv[0] is the program's name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--buffered" || arg == "-b") {
      line.buffered = true;
    } else if (arg == "--fills") {
      line.fills = true;
    } else {
      // Only noted, and the scan goes on: for "-x -b" both ignored_arguments and buffered end up
      // true.
      line.ignored_arguments = true;
    }
  }
  // Decided after the scan so that help wins wherever it stands: "--version -h" gives kHelp,
  // though version was seen first.
  if (help) {
    line.request = CommandLine::Request::kHelp;
  } else if (version) {
    line.request = CommandLine::Request::kVersion;
  }
  return line;
}

std::string_view usage_text() {
  // A string literal lives as long as the program, so the returned view never dangles.
  return "usage: matcher [-b] [--fills] < messages.txt > report.txt\n"
         "\n"
         "Reads a message count n, then n messages, from standard input:\n"
         "  BUY quantity price    a buy order with a limit price\n"
         "  SELL quantity price   a sell order with a limit price\n"
         "  CANCEL k              withdraw what rests of the order of message number k\n"
         "Matches them with price-time priority and writes to standard output a line\n"
         "per fill and a line after every message:\n"
         "  TRADE quantity price\n"
         "  QUOTE buy-total buy-price - sell-total sell-price\n"
         "Each line is written as soon as it is complete, so that a program driving\n"
         "matcher through pipes gets each message's lines before it sends the next.\n"
         "\n"
         "  -b, --buffered  write the same report in blocks of 64 KiB: much faster into\n"
         "                  a file, or a pipe read after the run or in bulk; not for a\n"
         "                  program that waits for each message's lines\n"
         "  --fills         name the orders of each fill: TRADE quantity price incoming\n"
         "                  resting, the message numbers of the order that took the fill\n"
         "                  and of the resting order it filled (those CANCEL names)\n"
         "  -h, --help      print this text and exit\n"
         "  --version       print the version and exit\n"
         "\n"
         "See man matcher.\n";
}
