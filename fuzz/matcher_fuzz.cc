// libFuzzer target: the whole intake, book and report in memory on the
// fuzzer's bytes, audited after every message and compared as a whole with
// the tests' naive matcher.
//
// The first byte chooses how the input reaches the reader (see
// PieceSource); the rest is the matcher's input. Checks after each message:
// the book's and the order table's invariants (book_and_table_fault), that
// the message wrote TRADE lines only for a BUY or SELL and then exactly one
// QUOTE line, and that every line is well formed. At the end: the report, the exit status and the
// numbers of the rejected messages are the naive matcher's, and every
// diagnostic is printable. Every line and diagnostic also goes to the
// program's own sinks writing in blocks (--buffered), whose block size the
// input picks; their standard output must be the report, and their two
// streams merged must be the lines and diagnostics in the order they were
// made. Once the input is exhausted the remaining
// messages are all empty and alike, so one is checked and the run stops: a
// ten-byte input may declare two billion messages.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/token.h"
#include "input/token_reader.h"
#include "io/fd_sink.h"
#include "io/line_sink.h"
#include "message_loop.h"
#include "naive_matcher.h"
#include "order_table_check.h"
#include "report/report.h"
#include "scripted_io.h"

namespace {

// Keeps every line, and hands each on to `also`: a sink of the program
// that writes in blocks. `merged` gathers the lines of every Lines that
// shares it, in the order they were put.
class Lines final : public LineSink {
 public:
  Lines(LineSink& also, std::string& merged) : also_(also), merged_(merged) {}
  void put(std::string_view line) override {
    lines.emplace_back(line);
    text.append(line);
    merged_.append(line);
    also_.put(line);
  }
  std::vector<std::string> lines;
  std::string text;

 private:
  LineSink& also_;
  std::string& merged_;
};

// The size of the blocks for the input: mostly a few lines or less (one
// byte: every line longer than the block), now and then the program's.
size_t block_bytes(const uint8_t* data, size_t size) {
  const size_t pick = size_t{data[0]} * 31 + size;
  return pick % 8 == 0 ? kReportBlockBytes : 1 + pick % 300;
}

// Serves the input in pieces whose sizes the fuzzer picks with one byte:
// 0 gives whole blocks; otherwise its low six bits give a largest piece
// that its top two bits scale by 1, 64, 1024 or 4096 (reaching past the
// 64 KiB block), and the pieces vary pseudo-randomly up to that size, so
// that token and block seams fall anywhere.
class PieceSource final : public ByteSource {
 public:
  PieceSource(std::string_view data, uint8_t mode)
      : data_(data), largest_(largest_piece(mode)), state_(mode | 0x100u) {}

  ReadResult read(char* buffer, size_t capacity) override {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    const size_t piece = largest_ == 0 ? capacity : 1 + state_ % largest_;
    const size_t n = std::min({capacity, piece, data_.size()});
    std::copy_n(data_.data(), n, buffer);
    data_.remove_prefix(n);
    return ReadResult{n, 0};
  }

  // Whether every byte has been served.
  bool spent() const { return data_.empty(); }

 private:
  static size_t largest_piece(uint8_t mode) {
    if (mode == 0) return 0;
    static constexpr size_t kScale[4] = {1, 64, 1024, 4096};
    return (1 + (mode & 63u)) * kScale[mode >> 6];
  }

  std::string_view data_;
  size_t largest_;
  uint32_t state_;
};

[[noreturn]] void fail(const std::string& what) {
  static_cast<void>(std::fprintf(stderr, "matcher_fuzz: %s\n", what.c_str()));
  std::abort();
}

bool starts_with(const std::string& line, std::string_view prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

// Whether the reader holds no token and will read none: the source has
// served every byte, and what the reader holds is white space.
bool input_exhausted(const PieceSource& source, const TokenReader& in) {
  if (!source.spent()) return false;
  const std::string_view window = in.window();
  return std::all_of(window.begin(), window.end(), [](char c) { return is_token_space(c); });
}

// Runs the messages after the count, auditing each; returns how many were
// run.
int64_t run_messages(Session& session, const PieceSource& source, TokenReader& in, int32_t count,
                     Lines& out, Lines& err) {
  std::vector<bool> is_buy;  // by id
  const IsBuyOrder is_buy_order = [&](int32_t id) { return is_buy[static_cast<size_t>(id)]; };
  for (int32_t id = 0; id < count; ++id) {
    Message message;
    if (!read_message(in, id, message, err)) fail("a memory read failed");
    is_buy.push_back(message.kind == Message::Kind::kBuy);
    const size_t before = out.lines.size();
    carry_out(session, message, id, out);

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
    const std::string fault = book_and_table_fault(session.buy_book, session.sell_book,
                                                   is_buy_order, session.order_table);
    if (!fault.empty()) fail("after message " + std::to_string(id + 1) + ": " + fault);

    if (input_exhausted(source, in) && id + 1 < count) {
      // Every later message is empty and leaves the book as it is.
      const std::string last = out.lines.back();
      if (!read_message(in, id + 1, message, err)) fail("a memory read failed");
      carry_out(session, message, id + 1, out);
      if (message.kind != Message::Kind::kNone || out.lines.back() != last) {
        fail("a message after the end of input changed the book");
      }
      return int64_t{id} + 2;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  PieceSource source(input, data[0]);
  TokenReader in(source);
  ScriptedIo io("");
  BasicFdSink<ScriptedIo> blocks_out(1, io);
  BasicFdSink<ScriptedIo> blocks_err(2, io, /*mute_sigpipe=*/true);
  std::vector<char> block(block_bytes(data, size));
  write_in_blocks(blocks_out, blocks_err, std::span<char>(block));
  std::string merged;
  Lines out(blocks_out, merged);
  Lines err(blocks_err, merged);
  // Four-slot chunks and a two-cell first index in the order table, so that
  // slots are carved and reused and the index grows within short inputs;
  // three-slot nodes in the sides' indexes, so that a few levels split and
  // merge them. The index's seed follows the input, so that a run can be
  // repeated.
  Session session(/*table_seed=*/size, OrderTable::Shape::small(2, 1), LevelShape{3, 3});
  const CountResult count = read_count(in);
  int status = 0;
  int64_t messages = 0;
  switch (count.status) {
    case CountResult::Status::kCount:
      messages = run_messages(session, source, in, count.count, out, err);
      break;
    case CountResult::Status::kMalformed:
      status = 1;
      break;
    case CountResult::Status::kNoInput:
      break;
    case CountResult::Status::kInputFailed:
      fail("a memory read failed");
  }

  const NaiveResult want = naive_match(input, messages);
  if (status != want.status) fail("exit status differs from the naive matcher's");
  if (out.text != want.out) fail("report differs from the naive matcher's");
  if (rejected_numbers(err.lines) != want.rejected) {
    fail("rejected messages differ from the naive matcher's");
  }
  for (const std::string& line : err.lines) {
    for (const char c : line) {
      if (c != '\n' && (c < 0x20 || c > 0x7e)) fail("an unprintable diagnostic byte");
    }
  }
  blocks_out.flush();
  if (blocks_out.failed() || blocks_err.failed()) fail("a write in blocks failed");
  if (io.out != out.text) fail("the report in blocks differs from its lines");
  if (io.err != err.text) fail("the diagnostics differ when the report is in blocks");
  if (io.merged != merged) fail("diagnostics out of place among the report's blocks");
  size_t at = 0;
  for (const size_t written : io.write_sizes[1]) {
    if (written > block.size() && written > kMaxLineBytes) fail("a block larger than the block");
    at += written;
    if (io.out[at - 1] != '\n') fail("a block that does not end at a line end");
  }
  return 0;
}
