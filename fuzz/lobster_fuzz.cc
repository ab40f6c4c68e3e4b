// libFuzzer target: matcher-lobster's reading and conversion in memory on
// the fuzzer's bytes, as a LOBSTER file.
//
// The first byte sets the conversion (bit 0 --round, bit 1 --executions
// match, bits 2-3 a tick of 1, 3, 100 or 10^20) and the size of the pieces
// the line reader gets (bits 4-7: 1 to 16 bytes, a small buffer, so that
// lines outgrow it). Input that begins with '#' begins with an order-book
// row, the rest of that line, to seed the book from, as --book does, the
// queues kept. Checks: a conversion either stops at a line no later than
// the last with a fault's text, or writes exactly as many messages as it
// counted, each well formed, every CANCEL naming an earlier BUY or SELL
// that no CANCEL named before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "book_row.h"
#include "conversion.h"
#include "integer_field.h"
#include "line_reader.h"
#include "order_map.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

uint64_t number_at(std::string_view& text) {
  uint64_t value = 0;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    ++digits;
    check(digits <= 10);
  }
  check(digits > 0 && (digits == 1 || text[0] != '0'));
  text.remove_prefix(digits);
  return value;
}

// Every message well formed; CANCEL k names an earlier BUY or SELL, once.
void check_messages(std::string_view text, uint32_t count) {
  // 1 placed, 2 cancelled
  std::string placed(count + 1, '\0');
  uint32_t number = 0;
  while (!text.empty()) {
    ++number;
    check(number <= count);
    if (text.starts_with("CANCEL ")) {
      text.remove_prefix(7);
      const uint64_t k = number_at(text);
      check(k >= 1 && k < number && placed[k] == 1);
      placed[k] = 2;
    } else {
      check(text.starts_with("BUY ") || text.starts_with("SELL "));
      text.remove_prefix(text[0] == 'B' ? 4 : 5);
      const uint64_t size = number_at(text);
      check(size >= 1 && size <= 2147483647);
      check(!text.empty() && text[0] == ' ');
      text.remove_prefix(1);
      check(number_at(text) <= 2147483647);
      placed[number] = 1;
    }
    check(!text.empty() && text[0] == '\n');
    text.remove_prefix(1);
  }
  check(number == count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setting = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const kTicks[] = {"1", "3", "100", "100000000000000000000"};
  const std::string tick = kTicks[(setting >> 2) & 3];
  lobster::Conversion conversion;
  conversion.settings.tick = lobster::integer_of_digits(tick, false);
  conversion.settings.round = (setting & 1) != 0;
  conversion.settings.replay = (setting & 2) == 0;
  conversion.orders = lobster::make_order_map(1, 4);
  std::string error;
  if (input.starts_with('#')) {
    const size_t end = std::min(input.find('\n'), input.size());
    const std::string_view row = input.substr(1, end - 1);
    input.remove_prefix(std::min(end + 1, input.size()));
    lobster::Seeding& seeding = conversion.seeding;
    seeding.on = true;
    conversion.settings.requeue = true;
    const lobster::LineStatus status = lobster::read_book_row(
        row, true, conversion.settings.tick, conversion.settings.round, seeding.first, error);
    if (status == lobster::LineStatus::kError) {
      check(!error.empty());
      return 0;
    }
    seeding.have_row = status == lobster::LineStatus::kRow;
    seeding.first_line = 1;
  }
  // The messages stay in the block: 1 MiB holds far more than an input's.
  const size_t piece = 1 + (setting >> 4);
  size_t at = 0;
  uint64_t lines = 0;
  bool stopped = false;
  lobster::read_lines(
      [&](char* to, size_t room) {
        const size_t n = std::min({room, piece, input.size() - at});
        std::memcpy(to, input.data() + at, n);
        at += n;
        return lobster::ReadResult{n, false};
      },
      [&](uint64_t number, std::string_view line, std::string_view ahead) {
        lines = number;
        lobster::prefetch_for(conversion, ahead);
        if (lobster::convert_line(conversion, number, line, error)) return true;
        stopped = true;
        return false;
      },
      16);
  if (stopped) {
    check(!error.empty());
    return 0;
  }
  // Two messages a row at most, but for the orders re-placed behind a
  // partial cancel, which may pass the block; those go to a spool that has
  // nowhere to be, and are not checked.
  if (conversion.settings.requeue && conversion.out.spool.error != 0) return 0;
  check(conversion.out.spool.size == 0);
  check_messages(std::string_view(conversion.out.block.get(), conversion.out.used),
                 conversion.out.count);
  check(conversion.events <= lines);
  return 0;
}
