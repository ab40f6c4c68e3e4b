// BookFile: a LOBSTER order-book file read a row at a time beside its
// message file, one row for each event: the first row read whole, for the
// book that matcher starts from, and each later one checked for its form
// only, that it has as many levels as the first. Empty lines are passed
// over, and so is a header row before the first.
//
// Owns its input (input.h) and its line buffer; memory follows the
// longest line.
#ifndef MATCHER_LOBSTER_BOOK_FILE_H_
#define MATCHER_LOBSTER_BOOK_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "book_row.h"
#include "input.h"
#include "integer_field.h"
#include "line_reader.h"

namespace lobster {

struct InputReader {
  Input* input;
  ReadResult operator()(char* to, size_t room) const { return read_input(*input, to, room); }
};

struct BookFile {
  Input input;
  LinePuller<InputReader> lines{InputReader{&input}};
  size_t fields = 0;  // of the first row
  uint64_t rows = 0;  // read so far
};

enum class BookRead {
  kRow,
  kEnd,
  kFault,       // `fault` says what is wrong with line lines.number()
  kReadFailed,  // input_error() says why
};

// The first row, into `row`; prices in ticks as the message file's.
BookRead read_first_book_row(BookFile& book, const Integer& tick, bool round, BookRow& row,
                             std::string& fault);

// The next row after the first.
BookRead next_book_row(BookFile& book, std::string& fault);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_BOOK_FILE_H_
