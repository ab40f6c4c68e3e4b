/*
 * Appends pieces of text to one fixed line; numbers, tokens and system errors are first turned
 * into text and then pass through add(), the one place that enforces the capacity.
 */
#include "diagnostic/diagnostic.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "diagnostic/quoted_token.h"

Diagnostic& Diagnostic::add(std::string_view text) {
  const size_t n = std::min(text.size(), kCapacity - size_);
  std::memcpy(line_ + size_, text.data(), n);
  size_ += n;
  return *this;
}

Diagnostic& Diagnostic::add_number(int64_t number) {
  // The longest int64_t takes 20 characters with its sign, so to_chars cannot run out of room.
  char digits[24];
  return add(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, number).ptr));
}

Diagnostic& Diagnostic::add_quoted(const Token& token) {
  char quoted[kMaxQuotedTokenBytes];
  const char* const end = put_quoted_token(quoted, token);
  return add(std::string_view(quoted, static_cast<size_t>(end - quoted)));
}

Diagnostic& Diagnostic::add_error(int error) {
  return add(std::strerror(error));
}

void Diagnostic::put(LineSink& err) {
  // The newline is not counted in size_, so text() stays without it.
  line_[size_] = '\n';
  err.put(std::string_view(line_, size_ + 1));
}
