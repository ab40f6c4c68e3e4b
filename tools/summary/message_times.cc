/*
 * Pairs messages with lines of a times file by reading one line per new message and keeping the
 * last time read. A result carries either a time or the details of the failure, for the caller to
 * report. Line and message numbers agree because the caller asks in order, without gaps.
 */
#include "message_times.h"

#include <string_view>

#include "clock.h"
#include "times_line.h"

TimeOfMessage MessageTimes::time_of(uint64_t message) {
  TimeOfMessage result;
  if (message == message_) {
    result.nanoseconds = time_;
    return result;
  }
  std::string_view text;
  switch (reader_.next(text)) {
    case LineReader::Status::kLine:
      break;
    case LineReader::Status::kEnd:
      result.status = TimeOfMessage::Status::kBadLine;
      // The reader's number is that of the last line found, so the missing line is one further.
      result.line = reader_.line_number() + 1;
      result.error =
          "the file ends before this line, the time of message " + std::to_string(message);
      return result;
    case LineReader::Status::kTooLong:
      result.status = TimeOfMessage::Status::kBadLine;
      result.line = reader_.line_number();
      result.error =
          "the line is longer than " + std::to_string(LineReader::kMaxLineBytes) + " bytes";
      return result;
    case LineReader::Status::kReadError:
      result.status = TimeOfMessage::Status::kReadError;
      result.error_number = reader_.error();
      return result;
  }
  const TimesLine line = read_times_line(text);
  // The first line has no predecessor to compare with, and equal times pass.
  if (!line.ok || (message_ > 0 && line.nanoseconds < time_)) {
    result.status = TimeOfMessage::Status::kBadLine;
    result.line = reader_.line_number();
    result.error = line.ok ? "the time " + seconds_text(line.nanoseconds) +
                                 " is before the time on the line before, " + seconds_text(time_)
                           : std::string(line.error);
    return result;
  }
  message_ = message;
  time_ = line.nanoseconds;
  result.nanoseconds = time_;
  return result;
}
