// How diagnostics show a token: quoted, with every byte outside printable
// ASCII (and the quote and backslash themselves) escaped, and a long token
// cut short with its full length given, so that no input can put control
// sequences on a terminal or flood it.
#ifndef MATCHER_DIAGNOSTIC_QUOTED_TOKEN_H_
#define MATCHER_DIAGNOSTIC_QUOTED_TOKEN_H_

#include <cstddef>
#include <string>

#include "input/token.h"

// Tokens longer than this many bytes are shown by their first bytes only.
inline constexpr size_t kShownTokenBytes = 32;

// The longest quoted token: every shown byte escaped in four, the quotes,
// and "..." with " (<20 digits> bytes)".
inline constexpr size_t kMaxQuotedTokenBytes = 2 + 4 * kShownTokenBytes + 3 + 29;

// Writes the token quoted, for example "abc", "\x1b[2J" or
// "AAAA...AA..." (5000 bytes), to `out`, which has room for
// kMaxQuotedTokenBytes; returns the end of what it wrote.
char* put_quoted_token(char* out, const Token& token);

// The same as a string, for tests.
std::string quoted_token(const Token& token);

#endif  // MATCHER_DIAGNOSTIC_QUOTED_TOKEN_H_
