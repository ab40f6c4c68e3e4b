// libFuzzer target: the whole intake, book and report in memory on the
// fuzzer's bytes, with the book audited after every message.
//
// Checks after each message: the book's invariants (book_fault), that the
// message wrote TRADE lines only for a BUY or SELL and then exactly one QUOTE
// line, and that every line is well formed. Once the input is exhausted the
// remaining messages are all empty and alike, so one is checked and the run
// stops: a ten-byte input may declare two billion messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_check.h"
#include "message_loop.h"
#include "report/line_sink.h"

namespace {

class Lines final : public LineSink {
 public:
  void put(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

[[noreturn]] void fail(const std::string& what) {
  static_cast<void>(std::fprintf(stderr, "matcher_fuzz: %s\n", what.c_str()));
  std::abort();
}

bool starts_with(const std::string& line, std::string_view prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Small pieces put token seams everywhere; the piece size comes from the
  // input itself so that the fuzzer explores it too.
  const size_t piece = size == 0 ? 1 : 1 + data[0] % 64;
  MemorySource source(input, piece);
  TokenReader in(source);
  Lines out;
  Lines err;
  Session session;
  const CountResult count = read_count(in, err);
  if (count.status != CountResult::Status::kCount) return 0;

  std::vector<bool> is_buy;  // by message index
  for (int32_t index = 0; index < count.count; ++index) {
    Message message;
    if (!read_message(in, index, message, err)) fail("a memory read failed");
    is_buy.push_back(message.kind == Message::Kind::kBuy);
    const size_t before = out.lines.size();
    carry_out(session, message, index, out);

    const size_t written = out.lines.size() - before;
    if (written == 0 || !starts_with(out.lines.back(), "QUOTE ")) fail("no QUOTE line");
    const bool order = message.kind == Message::Kind::kBuy || message.kind == Message::Kind::kSell;
    if (written > 1 && !order) fail("TRADE lines from a message that is no order");
    for (size_t i = before; i + 1 < out.lines.size(); ++i) {
      if (!starts_with(out.lines[i], "TRADE ")) fail("a line that is no TRADE: " + out.lines[i]);
    }
    for (size_t i = before; i < out.lines.size(); ++i) {
      if (out.lines[i].find('\n') != out.lines[i].size() - 1) fail("a malformed line");
    }
    const std::string fault = book_fault(session.buy_book, session.sell_book, [&](int32_t id) {
      return is_buy[static_cast<size_t>(id)];
    });
    if (!fault.empty()) fail("after message " + std::to_string(index + 1) + ": " + fault);

    if (in.ended()) {
      // Every later message is empty and leaves the book as it is.
      if (index + 1 < count.count) {
        const std::string last = out.lines.back();
        if (!read_message(in, index + 1, message, err)) fail("a memory read failed");
        carry_out(session, message, index + 1, out);
        if (message.kind != Message::Kind::kNone || out.lines.back() != last) {
          fail("a message after the end of input changed the book");
        }
      }
      break;
    }
  }
  for (const std::string& line : err.lines) {
    for (const char c : line) {
      if (c != '\n' && (c < 0x20 || c > 0x7e)) fail("an unprintable diagnostic byte");
    }
  }
  return 0;
}
