// matcher-workload: writes synthetic order flow for the matcher.
//
//   matcher-workload SHAPE [MESSAGES [SEED]]
//
// SHAPE is market, deep, wide or realistic; MESSAGES defaults to 1000000,
// SEED to 1.
// The same arguments always give the same bytes.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "workload.h"

namespace {

template <typename Int>
bool parse(const char* text, Int& value) {
  const std::string_view s(text);
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  return error == std::errc{} && end == s.data() + s.size();
}

constexpr char kUsage[] =
    "usage: matcher-workload market|deep|wide|realistic [MESSAGES [SEED]]\n"
    "Writes MESSAGES messages (default 1000000) of the given shape of order flow for matcher\n"
    "to standard output; SEED (default 1) picks another flow of the same shape.\n"
    "  market     limit orders around a drifting mid, a third crossing, 30% cancels\n"
    "  deep       four levels a side with long queues of small orders, 10% cancels\n"
    "  wide       nearly every order at a price of its own over the 32-bit range\n"
    "  realistic  the shape of a real equity's order flow: 48% cancels, most of them\n"
    "             young and at the front of short queues, levels that open and empty,\n"
    "             a steady book of a few hundred orders, a spread of several ticks\n";

// Asked for, the usage is the output; given after a mistake, a diagnostic.
int usage(bool asked) {
  static_cast<void>(std::fputs(kUsage, asked ? stdout : stderr));
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    return usage(true);
  }
  if (argc < 2 || argc > 4) return usage(false);
  const auto shape = shape_named(argv[1]);
  int32_t messages = 1000000;
  uint64_t seed = 1;
  if (!shape || (argc > 2 && (!parse(argv[2], messages) || messages < 0)) ||
      (argc > 3 && !parse(argv[3], seed))) {
    return usage(false);
  }
  const std::string text = make_workload(*shape, messages, seed);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) {
      std::perror("matcher-workload: write");
      return 1;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}
