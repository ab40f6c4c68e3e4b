// Help text: the converter's usage line, given with every error of its
// command line, and its --help, which says what of a LOBSTER file is kept
// and what is lost. Laid out as argparse lays them out for a terminal of
// 80 columns.
#ifndef MATCHER_LOBSTER_HELP_TEXT_H_
#define MATCHER_LOBSTER_HELP_TEXT_H_

#include <string_view>

namespace lobster {

extern const std::string_view kUsage;  // "usage: ..." with its newline
extern const std::string_view kHelp;   // all of --help, the usage first

}  // namespace lobster

#endif  // MATCHER_LOBSTER_HELP_TEXT_H_
