#include "command_line.h"

CommandLine read_command_line(int argc, const char* const* argv) {
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return CommandLine::kHelp;
    if (arg == "--version") version = true;
  }
  if (version) return CommandLine::kVersion;
  return argc > 1 ? CommandLine::kRunIgnoringArguments : CommandLine::kRun;
}

std::string_view usage_text() {
  return "usage: matcher < messages.txt > report.txt\n"
         "\n"
         "Reads a message count n, then n messages, from standard input:\n"
         "  BUY quantity price    a buy order with a limit price\n"
         "  SELL quantity price   a sell order with a limit price\n"
         "  CANCEL k              withdraw what rests of the order of message number k\n"
         "Matches them with price-time priority and writes to standard output, one line\n"
         "at a time, a line per fill and a line after every message:\n"
         "  TRADE quantity price\n"
         "  QUOTE buy-total buy-price - sell-total sell-price\n"
         "\n"
         "  -h, --help   print this text and exit\n"
         "  --version    print the version and exit\n"
         "\n"
         "See man matcher.\n";
}
