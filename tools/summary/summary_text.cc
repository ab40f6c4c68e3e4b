/*
 * Formats tallies as text for two outputs, the aligned summary and the rows of the CSV table. Both
 * draw on the same helpers, which return an empty string for a figure that does not exist; the
 * table appends that as it is, while the summary passes VWAP and spreads through or_dash. Prices
 * and shares stay scaled integers until fixed_text places the decimal point.
 */
#include "summary_text.h"

#include <array>
#include <string_view>

#include "clock.h"

namespace {

constexpr std::array<unsigned, 3> kPercentiles = {10, 50, 90};
// Tied to the factor 10000 in vwap_text, which is 10 to this power; change both together.
constexpr int kVwapDecimals = 4;
// Names are padded to one column, so that the values line up.
constexpr size_t kNameWidth = 14;

std::string vwap_text(const Tally& tally, const Tick& tick) {
  if (tally.volume == 0) return "";
  // With units 1 and scale 2, a notional of 301 over a volume of 3 becomes 1003333, printed with
  // six decimals as 1.003333.
  return fixed_text(rounded_ratio(tally.notional * tick.units, tally.volume, 10000),
                    tick.scale + kVwapDecimals);
}

std::string spread_text(const Tally& tally, unsigned percent, const Tick& tick) {
  if (tally.spreads.total() == 0) return "";
  // Widened before multiplying, since a spread near 2^32 times the tick's units may not fit 64
  // bits.
  return fixed_text(Int128{tick.units} * tally.spreads.percentile(percent), tick.scale);
}

// part / whole with six decimals of 1, which are four of a percentage.
std::string millionths_text(uint64_t part, uint64_t whole, int decimals) {
  // Keeps a zero divisor out of the ratio. One of 8 gives 125000, which reads 0.125000 with six
  // decimals or 12.5000 with four.
  if (whole == 0) return "";
  return fixed_text(rounded_ratio(part, whole, 1000000), decimals);
}

std::string or_dash(const std::string& text) {
  return text.empty() ? "-" : text;
}

void add_line(std::string& text, std::string_view name, const std::string& value) {
  text += name;
  // A name that fills the column still gets one space, so that it does not run into its value.
  text.append(name.size() < kNameWidth ? kNameWidth - name.size() : 1, ' ');
  text += value;
  text += '\n';
}

void add_count(std::string& text, std::string_view name, uint64_t count, uint64_t messages) {
  std::string value = std::to_string(count);
  if (messages > 0) value += " " + millionths_text(count, messages, 4) + "%";
  add_line(text, name, value);
}

}  // namespace

std::string summary_text(const Tally& run, const Tick& tick, bool tick_given,
                         const std::optional<TimeSpan>& times) {
  std::string text;
  add_line(text, "price_unit", tick_given ? fixed_text(tick.units, tick.scale) : "tick");
  add_line(text, "messages", std::to_string(run.messages));
  add_line(text, "trades", std::to_string(run.trades));
  add_line(text, "volume", std::to_string(run.volume));
  add_line(text, "vwap", or_dash(vwap_text(run, tick)));
  for (const unsigned percent : kPercentiles) {
    add_line(text, "spread_p" + std::to_string(percent), or_dash(spread_text(run, percent, tick)));
  }
  add_count(text, "two_sided", two_sided(run), run.messages);
  add_count(text, "buy_empty", run.buy_empty, run.messages);
  add_count(text, "sell_empty", run.sell_empty, run.messages);
  add_count(text, "either_empty", run.either_empty, run.messages);
  if (times) {
    add_line(text, "first_time", precise_clock_text(times->first));
    add_line(text, "last_time", precise_clock_text(times->last));
  }
  return text;
}

std::string csv_header() {
  // The order of these names must match the order in which csv_row appends its fields.
  return "start,end,messages,trades,volume,vwap,spread_p10,spread_p50,spread_p90,"
         "buy_empty_share,sell_empty_share,either_empty_share,first_message,last_message\n";
}

std::string csv_row(int64_t start, int64_t length, const Tally& interval, const Tick& tick) {
  std::string row = clock_text(start) + "," + clock_text(start + length) + ",";
  row += std::to_string(interval.messages) + "," + std::to_string(interval.trades) + "," +
         std::to_string(interval.volume) + "," + vwap_text(interval, tick);
  for (const unsigned percent : kPercentiles) row += "," + spread_text(interval, percent, tick);
  for (const uint64_t count : {interval.buy_empty, interval.sell_empty, interval.either_empty}) {
    row += "," + millionths_text(count, interval.messages, 6);
  }
  row += ",";
  if (interval.messages > 0) {
    row += std::to_string(interval.first_message) + "," + std::to_string(interval.last_message);
  } else {
    // Keeps the comma between the two empty message numbers, so that the row still has 14 fields.
    row += ",";
  }
  row += '\n';
  return row;
}
