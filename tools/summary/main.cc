// matcher-summary: the figures of a matcher run from its report, in one
// pass and in fixed memory; with --every, a CSV table of them per interval
// of time. `matcher-summary --help` and arguments.cc say what it prints.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "arguments.h"
#include "line_reader.h"
#include "message_times.h"
#include "output_file.h"
#include "report_line.h"
#include "summary_text.h"
#include "tally.h"

namespace {

// Reads a report line by line and adds its trades and quotes to a tally for the run and, with
// --every, to one for the open interval. main opens the inputs, then the output, and hands them to
// Run, whose go() drives the loop. A message's trades come before the QUOTE line that ends it, so
// the message number moves on at QUOTE lines. The times file is read in step and decides when
// interval rows are written. The output is committed last, so an earlier failure leaves a named
// target untouched.
constexpr int kIoError = 1;
constexpr int kBadInput = 2;

void say(const std::string& text) {
  const std::string line = "matcher-summary: " + text + "\n";
  static_cast<void>(std::fputs(line.c_str(), stderr));
}

// A line of input as a diagnostic shows it: in quotes, bytes outside
// printable ASCII escaped, cut after 40 bytes.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  for (size_t i = 0; i < text.size() && i < 40; ++i) {
    // Unsigned, so that bytes from 0x80 up compare above 0x7e and print as two hex digits.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7e) {
      char escape[8];
      static_cast<void>(std::snprintf(escape, sizeof escape, "\\x%02x", c));
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
  }
  shown += text.size() > 40 ? "\"..." : "\"";
  return shown;
}

// An open descriptor with the name to show in messages. owned is false for standard input, which
// main then leaves open; an Input does not close itself.
struct Input {
  std::string name;  // as diagnostics name it
  int fd = -1;
  bool owned = false;
};

// Opens `path`, "-" being standard input; false after saying why not.
bool open_input(const std::string& path, Input& input) {
  if (path == "-") {
    input = {"standard input", STDIN_FILENO, false};
    return true;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    say("cannot read " + path + ": " + std::strerror(errno));
    return false;
  }
  static_cast<void>(posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL));
  input = {path, fd, true};
  return true;
}

// One pass over the report, from first line to commit. It keeps references to the arguments, the
// report and the output, so those must outlive it, and go() uses them up in one call.
class Run {
 public:
  Run(const Arguments& arguments, const Input& report, const Input* times, OutputFile& out)
      : arguments_(arguments), report_(report), times_file_(times), out_(out) {
    if (times != nullptr) times_.emplace(times->fd);
  }

  // The exit status; any diagnostic has been said.
  int go();

 private:
  int bad_report_line(uint64_t line, const std::string& text) {
    say(report_.name + ":" + std::to_string(line) + ": " + text);
    return kBadInput;
  }
  // The callers stop at the first nonzero result, so a failed write is reported once.
  int write(const std::string& text) {
    const int error = out_.write(text);
    if (error != 0) say("cannot write " + output_name() + ": " + std::strerror(error));
    return error != 0 ? kIoError : 0;
  }
  std::string output_name() const {
    return arguments_.output.empty() ? "standard output" : arguments_.output;
  }
  // Reads the time of `message` and, with --every, closes the intervals
  // before its own. Returns 0 or the exit status of a failure.
  int reach(uint64_t message, uint64_t report_line);

  const Arguments& arguments_;
  const Input& report_;
  const Input* times_file_;
  OutputFile& out_;
  std::optional<MessageTimes> times_;
  Tally run_;
  Tally interval_;
  // With --every: the interval open, counted from midnight; -1 before the
  // first message.
  int64_t interval_index_ = -1;
  std::optional<TimeSpan> span_;
};

// Called at a message's first line, before that line is tallied, so a trade cannot land in an
// interval that ended earlier. report_line serves the diagnostic alone.
int Run::reach(uint64_t message, uint64_t report_line) {
  if (!times_) return 0;
  const TimeOfMessage time = times_->time_of(message);
  if (time.status == TimeOfMessage::Status::kReadError) {
    say("cannot read " + times_file_->name + ": " + std::strerror(time.error_number));
    return kIoError;
  }
  if (time.status == TimeOfMessage::Status::kBadLine) {
    say(times_file_->name + ":" + std::to_string(time.line) + ": " + time.error + " (" +
        report_.name + " line " + std::to_string(report_line) + ")");
    return kBadInput;
  }
  // The first message sets both ends; later ones move the last end, which cannot go back because
  // MessageTimes refuses a falling time.
  if (!span_) span_ = TimeSpan{time.nanoseconds, time.nanoseconds};
  span_->last = time.nanoseconds;
  if (arguments_.every == 0) return 0;
  const int64_t index = time.nanoseconds / arguments_.every;
  // The table starts at the first message's interval, not at midnight: with 5m, a message at
  // 09:30:00 opens index 114.
  if (interval_index_ < 0) interval_index_ = index;
  // Intervals without messages get rows too: going from 114 to 117 writes 114 with its figures,
  // then 115 and 116 from a cleared tally.
  for (; interval_index_ < index; ++interval_index_) {
    if (write(csv_row(interval_index_ * arguments_.every, arguments_.every, interval_,
                      arguments_.tick)) != 0) {
      return kIoError;
    }
    clear(interval_);
  }
  return 0;
}

int Run::go() {
  const bool table = arguments_.every != 0;
  if (table && write(csv_header()) != 0) return kIoError;
  LineReader reader(report_.fd);
  // The message the next line belongs to, and the last one whose time was
  // reached.
  uint64_t message = 1;
  // 0 is no message's number, so the first good line calls reach().
  uint64_t reached = 0;
  std::string_view text;
  for (;;) {
    const LineReader::Status status = reader.next(text);
    if (status == LineReader::Status::kEnd) break;
    if (status == LineReader::Status::kReadError) {
      say("cannot read " + report_.name + ": " + std::strerror(reader.error()));
      return kIoError;
    }
    const uint64_t number = reader.line_number();
    if (status == LineReader::Status::kTooLong) {
      return bad_report_line(number, "the line is longer than " +
                                         std::to_string(LineReader::kMaxLineBytes) + " bytes");
    }
    const ReportLine line = read_report_line(text);
    if (line.kind == LineKind::kBad) {
      return bad_report_line(number, std::string(line.error) + ": " + quoted(text));
    }
    // incoming is 0 on a TRADE line without message numbers, and then there is nothing to match.
    if (line.kind == LineKind::kTrade && line.trade.incoming != 0) {
      // A --fills line names the message it belongs to, and an earlier one
      // that rested.
      if (static_cast<uint64_t>(line.trade.incoming) != message) {
        return bad_report_line(
            number, "the TRADE names incoming message " + std::to_string(line.trade.incoming) +
                        ", but its QUOTE line is message " + std::to_string(message) + "'s");
      }
      if (line.trade.resting >= line.trade.incoming) {
        return bad_report_line(number, "the TRADE's resting message " +
                                           std::to_string(line.trade.resting) +
                                           " is not before its incoming message " +
                                           std::to_string(line.trade.incoming));
      }
    }
    // A side with a total of 0 has no price to compare, so the check needs both totals above 0.
    if (line.kind == LineKind::kQuote && line.quote.bid_total > 0 && line.quote.ask_total > 0 &&
        line.quote.ask <= line.quote.bid) {
      return bad_report_line(number, "the QUOTE's ask " + std::to_string(line.quote.ask) +
                                         " is not above its bid " + std::to_string(line.quote.bid));
    }
    // A message with two trades takes three lines; its time is read at the first, and the other
    // two skip this step.
    if (reached != message) {
      if (const int failed = reach(message, number); failed != 0) return failed;
      reached = message;
    }
    if (line.kind == LineKind::kTrade) {
      add_trade(run_, line.trade);
      if (table) add_trade(interval_, line.trade);
    } else {
      add_quote(run_, line.quote, message);
      if (table) add_quote(interval_, line.quote, message);
      ++message;
    }
  }
  if (table) {
    // The last interval has no later message to close it, so its row is written here. An index
    // still at -1 means that no message came, and the table is the header alone.
    if (interval_index_ >= 0 && write(csv_row(interval_index_ * arguments_.every, arguments_.every,
                                              interval_, arguments_.tick)) != 0) {
      return kIoError;
    }
  } else if (write(summary_text(run_, arguments_.tick, arguments_.tick_given, span_)) != 0) {
    return kIoError;
  }
  if (const int error = out_.commit(); error != 0) {
    say("cannot write " + output_name() + ": " + std::strerror(error));
    return kIoError;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ArgumentsRead read = read_arguments(argc, argv);
  // Help is answered before errors are looked at, so a command line that is otherwise bad can
  // still ask for it.
  if (read.arguments.help) {
    const std::string_view usage = usage_text();
    if (std::fwrite(usage.data(), 1, usage.size(), stdout) != usage.size() ||
        std::fflush(stdout) != 0) {
      return kIoError;
    }
    return 0;
  }
  if (!read.error.empty()) {
    say(read.error);
    static_cast<void>(std::fputs(
        "usage: matcher-summary REPORT [--times FILE] [--every DURATION] [--tick DOLLARS] "
        "[-o OUT]; --help says more\n",
        stderr));
    return kBadInput;
  }
  const Arguments& arguments = read.arguments;
  Input report;
  Input times;
  // Inputs come first, so a report that cannot be opened fails before a temporary output file
  // exists.
  if (!open_input(arguments.report, report)) return kIoError;
  if (!arguments.times.empty() && !open_input(arguments.times, times)) return kIoError;
  OutputFile out;
  if (const int error = out.open(arguments.output); error != 0) {
    say("cannot write " + arguments.output + ": " + std::strerror(error));
    return kIoError;
  }
  Run run(arguments, report, arguments.times.empty() ? nullptr : &times, out);
  const int status = run.go();
  // If go() failed, the output was not committed, and the destructor of out removes the temporary
  // file as main returns.
  if (report.owned) static_cast<void>(close(report.fd));
  if (times.owned) static_cast<void>(close(times.fd));
  return status;
}
