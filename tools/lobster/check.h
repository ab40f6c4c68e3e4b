// The check against the market's book:
//
//   matcher-lobster check [--tick N] [--round] [--executions replay|match]
//                         MESSAGES ORDERBOOK REPORT
//
// converts MESSAGES again, as the conversion that made matcher's input did
// (the same options give the same messages), to learn which message ends
// each row, and sets matcher's book after the last message of row k (the
// QUOTE of that message in REPORT) against row k of ORDERBOOK, at the best
// level of each side. --help gives the lines it prints.
#ifndef MATCHER_LOBSTER_CHECK_H_
#define MATCHER_LOBSTER_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lobster {

extern const std::string_view kCheckHelp;

// `args` after "check"; `seed` for the order map's hash, `spool_folder` for
// the conversion's temporary file. The exit status.
int check_main(const std::vector<std::string_view>& args, uint64_t seed,
               const std::string& spool_folder);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_CHECK_H_
