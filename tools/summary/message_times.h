// MessageTimes: the time of each message, read from a times file in step
// with the report: line k of the file is message k's. Only the line last
// read is kept, so the file is read once, in fixed memory; messages are
// asked for in order, each at most one after the last. Owns its reader but
// not the descriptor under it.
//
// Times must not go back from one line to the next, as LOBSTER's events do
// not: each message then falls in an interval at or after its
// predecessor's.
#ifndef MATCHER_TOOLS_SUMMARY_MESSAGE_TIMES_H_
#define MATCHER_TOOLS_SUMMARY_MESSAGE_TIMES_H_

#include <cstdint>
#include <string>

#include "line_reader.h"

struct TimeOfMessage {
  enum class Status { kOk, kBadLine, kReadError } status = Status::kOk;
  int64_t nanoseconds = 0;
  // For kBadLine: the line of the times file and what is wrong with it;
  // for kReadError, the errno in `error_number`.
  uint64_t line = 0;
  std::string error;
  int error_number = 0;
};

class MessageTimes {
 public:
  explicit MessageTimes(int fd) : reader_(fd) {}

  // message is the last one asked for, or the one after it; the first is 1.
  TimeOfMessage time_of(uint64_t message);

 private:
  LineReader reader_;
  uint64_t message_ = 0;  // the message whose time was read last
  int64_t time_ = 0;
};

#endif  // MATCHER_TOOLS_SUMMARY_MESSAGE_TIMES_H_
