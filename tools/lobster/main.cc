// matcher-lobster: turns a LOBSTER message file, plain or gzip, into
// matcher's input: the message count, then one BUY, SELL or CANCEL message
// a line. It streams: the rows are converted as they are read, the
// messages wait in a temporary file until their count is known, and memory
// follows the orders live at one time. --help says what is kept and what
// is lost.
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "book_file.h"
#include "check.h"
#include "conversion.h"
#include "destination.h"
#include "help_text.h"
#include "input.h"
#include "integer_field.h"
#include "line_reader.h"
#include "order_map.h"
#include "python_text.h"
#include "skip_summary.h"
#include "spool.h"

namespace {

// An ended order stays known until at least this many more have ended
// (order_map.h): 2 MiB of ended ids.
constexpr size_t kEndedGeneration = 32768;

void say(int fd, std::string_view text) {
  // A message that cannot be written changes nothing else.
  (void)lobster::write_all(fd, text.data(), text.size());
}

void complain(std::string_view text) {
  say(STDERR_FILENO, "matcher-lobster: " + std::string(text) + "\n");
}

// The seed of the order map's hash. It decides where orders sit in the
// table, never what is written, so a clock serves when the system's random
// source does not.
uint64_t hash_seed() {
  uint64_t seed = 0;
  if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
    return seed;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000007u + static_cast<uint64_t>(now.tv_nsec);
}

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

int convert(const lobster::Options& options) {
  using lobster::LinesOutcome;
  const lobster::Destination destination = lobster::destination_for(options.output);
  lobster::Conversion conversion;
  conversion.settings.tick = lobster::integer_of_digits(options.tick_digits, false);
  conversion.settings.round = options.round;
  conversion.settings.replay = options.replay;
  conversion.orders = lobster::make_order_map(hash_seed(), kEndedGeneration);
  conversion.out.spool.directory =
      destination.standard_output ? temporary_folder() : destination.directory;
  const lobster::Destination times = lobster::destination_for(options.times);
  if (options.times) {
    conversion.times.on = true;
    conversion.times.spool.directory = times.directory;
  }

  std::string input_name;
  lobster::append_argument_text(input_name, options.input);
  lobster::Input input;
  if (!lobster::open_input(input, options.input)) {
    complain("cannot read " + input_name + ": " + std::strerror(input.error));
    return 1;
  }
  // With two files read, a fault names its file as well as its line.
  const std::string input_place = options.book ? input_name + ":" : "";
  std::string book_name;
  std::unique_ptr<lobster::BookFile> book;
  // The exit status for a row of the order-book file that cannot be read
  // (a fault at its line, or the read failing), after saying why.
  const auto book_failed = [&](lobster::BookRead read, const std::string& fault) {
    if (read == lobster::BookRead::kFault) {
      complain(book_name + ":" + std::to_string(book->lines.number()) + ": " + fault);
      return 2;
    }
    complain("cannot read " + book_name + ": " + lobster::input_error(book->input));
    return 1;
  };
  if (options.book) {
    lobster::append_argument_text(book_name, *options.book);
    book = std::make_unique<lobster::BookFile>();
    if (!lobster::open_input(book->input, *options.book)) {
      complain("cannot read " + book_name + ": " + std::strerror(book->input.error));
      return 1;
    }
    lobster::Seeding& seeding = conversion.seeding;
    seeding.on = true;
    conversion.settings.requeue = true;
    std::string fault;
    const lobster::BookRead read = lobster::read_first_book_row(
        *book, conversion.settings.tick, options.round, seeding.first, fault);
    if (read == lobster::BookRead::kFault || read == lobster::BookRead::kReadFailed) {
      return book_failed(read, fault);
    }
    if (read == lobster::BookRead::kRow) {
      seeding.have_row = true;
      seeding.first_line = book->lines.number();
    }
  }
  std::string fault;
  std::string fault_place;  // "FILE:LINE" or "LINE"
  bool book_unreadable = false;
  const LinesOutcome outcome = lobster::read_lines(
      [&](char* to, size_t room) { return lobster::read_input(input, to, room); },
      [&](uint64_t number, std::string_view line, std::string_view ahead) {
        lobster::prefetch_for(conversion, ahead);
        if (!lobster::convert_line(conversion, number, line, fault)) {
          fault_place = conversion.book_fault_line != 0
                            ? book_name + ":" + std::to_string(conversion.book_fault_line)
                            : input_place + std::to_string(number);
          return false;
        }
        if (!book || conversion.events <= book->rows) return true;
        // An event without its row yet: the next row is its.
        switch (lobster::next_book_row(*book, fault)) {
          case lobster::BookRead::kRow:
            return true;
          case lobster::BookRead::kEnd:
            fault = "no order-book row for this event: " + book_name + " ends after " +
                    std::to_string(book->rows) + (book->rows == 1 ? " row" : " rows");
            fault_place = input_place + std::to_string(number);
            return false;
          case lobster::BookRead::kFault:
            fault_place = book_name + ":" + std::to_string(book->lines.number());
            return false;
          case lobster::BookRead::kReadFailed:
            book_unreadable = true;
            return false;
        }
        return false;
      });
  if (book_unreadable) {
    complain("cannot read " + book_name + ": " + lobster::input_error(book->input));
    return 1;
  }
  if (outcome == LinesOutcome::kStopped) {
    complain(fault_place + ": " + fault);
    return 2;
  }
  if (outcome == LinesOutcome::kReadFailed) {
    complain("cannot read " + input_name + ": " + lobster::input_error(input));
    return 1;
  }
  if (book) {
    const std::string past = ": a row past the last event of " + input_name + " (" +
                             std::to_string(conversion.events) +
                             (conversion.events == 1 ? " event)" : " events)");
    if (book->rows > conversion.events) {
      complain(book_name + ":" + std::to_string(conversion.seeding.first_line) + past);
      return 2;
    }
    const lobster::BookRead read = lobster::next_book_row(*book, fault);
    if (read == lobster::BookRead::kRow) {
      complain(book_name + ":" + std::to_string(book->lines.number()) + past);
      return 2;
    }
    if (read != lobster::BookRead::kEnd) return book_failed(read, fault);
  }

  std::string shown;
  lobster::append_argument_text(shown, destination.shown);
  if (const int error = conversion.out.spool.error; error != 0) {
    if (destination.standard_output) {
      complain("cannot write standard output's temporary file in " +
               conversion.out.spool.directory + ": " + std::strerror(error));
    } else {
      complain("cannot write " + shown + ": " + std::strerror(error));
    }
    return 1;
  }
  // The clock is written first and renamed last, so that a failure of
  // either leaves both files as they were, but for a rename of the clock
  // that fails after the output's.
  std::string times_shown;
  std::string times_temporary;
  if (options.times) {
    lobster::append_argument_text(times_shown, *options.times);
    lobster::TimesOut& clock = conversion.times;
    int error = clock.spool.error;
    if (error == 0) {
      error = lobster::write_beside(
          times,
          [&](int fd) {
            if (const int failure = lobster::copy_spool(clock.spool, fd); failure != 0) {
              return failure;
            }
            return lobster::write_all(fd, clock.text.data(), clock.text.size());
          },
          times_temporary);
    }
    if (error != 0) {
      complain("cannot write " + times_shown + ": " + std::strerror(error));
      return 1;
    }
  }
  if (const int error = lobster::place_output(destination, conversion.out); error != 0) {
    if (!times_temporary.empty()) unlink(times_temporary.c_str());
    complain("cannot write " + shown + ": " + std::strerror(error));
    return 1;
  }
  if (!times_temporary.empty() && rename(times_temporary.c_str(), times.path.c_str()) != 0) {
    const int error = errno;
    unlink(times_temporary.c_str());
    complain("cannot write " + times_shown + ": " + std::strerror(error));
    return 1;
  }
  if (const lobster::Seeding& seeding = conversion.seeding; seeding.have_row) {
    const size_t levels = seeding.seeds.size();
    const uint64_t taken = seeding.taken;
    const std::string from = " from " + book_name + ":" + std::to_string(seeding.first_line);
    if (levels == 0) {
      complain("seeded no levels" + from + ": the book before the first event is empty");
    } else {
      complain("seeded " + std::to_string(levels) + (levels == 1 ? " level" : " levels") + from +
               "; " + std::to_string(taken) +
               (taken == 1 ? " event of an order placed before the file was"
                           : " events of orders placed before the file were") +
               " taken from " + (levels == 1 ? "it" : "them"));
    }
  }
  say(STDERR_FILENO, lobster::skip_summary(conversion.skipped, conversion.events));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "check") {
    (void)signal(SIGPIPE, SIG_IGN);
    return lobster::check_main({args.begin() + 1, args.end()}, hash_seed(), temporary_folder());
  }
  const lobster::Arguments arguments = lobster::parse_arguments(args);
  switch (arguments.status) {
    case lobster::ArgumentsStatus::kHelp:
      say(STDOUT_FILENO, lobster::kHelp);
      return 0;
    case lobster::ArgumentsStatus::kError:
      say(STDERR_FILENO, arguments.error);
      return 2;
    case lobster::ArgumentsStatus::kRun:
      break;
  }
  // A reader of standard output that goes away is a failure to write, told
  // as one, not a silent end.
  (void)signal(SIGPIPE, SIG_IGN);
  return convert(arguments.options);
}
