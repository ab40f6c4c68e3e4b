// Diagnostic: one "matcher: ..." line for standard error, built in a fixed
// buffer. It allocates nothing, so it also serves when memory has run out;
// every line the program builds is far shorter than the buffer, and text
// past it would be cut, never overrun. Owns only its buffer.
#ifndef MATCHER_DIAGNOSTIC_DIAGNOSTIC_H_
#define MATCHER_DIAGNOSTIC_DIAGNOSTIC_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/token.h"
#include "io/line_sink.h"

class Diagnostic {
 public:
  Diagnostic() { add("matcher: "); }
  Diagnostic(const Diagnostic&) = delete;
  Diagnostic& operator=(const Diagnostic&) = delete;

  Diagnostic& add(std::string_view text);
  Diagnostic& add_number(int64_t number);
  // The token quoted and escaped (diagnostic/quoted_token.h).
  Diagnostic& add_quoted(const Token& token);
  // The system's text for an errno value.
  Diagnostic& add_error(int error);

  // The line so far, without its newline.
  std::string_view text() const { return std::string_view(line_, size_); }
  // Hands the line, with its newline, to `err`.
  void put(LineSink& err);

 private:
  static constexpr size_t kCapacity = 1024;
  char line_[kCapacity + 1];  // room for the newline
  size_t size_ = 0;
};

#endif  // MATCHER_DIAGNOSTIC_DIAGNOSTIC_H_
