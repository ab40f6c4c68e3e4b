// How diagnostics show a token: quoted, with every byte outside printable
// ASCII (and the quote and backslash themselves) escaped, and a long token
// cut short with its full length given, so that no input can put control
// sequences on a terminal or flood it.
#ifndef MATCHER_INPUT_QUOTED_TOKEN_H_
#define MATCHER_INPUT_QUOTED_TOKEN_H_

#include <string>

#include "input/token.h"

// Tokens longer than this many bytes are shown by their first bytes only.
inline constexpr size_t kShownTokenBytes = 32;

// For example "abc", "\x1b[2J" or "AAAA...AA..." (5000 bytes).
std::string quoted_token(const Token& token);

#endif  // MATCHER_INPUT_QUOTED_TOKEN_H_
