/*
 * Pulls lines from the order-book file until one is a row, passing over blank ones, and counts the
 * rows. read_first_book_row has to come first, as it sets the field count that next_book_row holds
 * later lines to.
 */
#include "book_file.h"

#include <string>
#include <string_view>

#include "book_row.h"
#include "integer_field.h"
#include "line_reader.h"
#include "row.h"

namespace lobster {

BookRead read_first_book_row(BookFile& book, const Integer& tick, bool round, BookRow& row,
                             std::string& fault) {
  bool header_allowed = true;
  for (;;) {
    std::string_view line;
    const Pulled pulled = book.lines.next(line);
    if (pulled == Pulled::kEnd) return BookRead::kEnd;
    if (pulled == Pulled::kReadFailed) return BookRead::kReadFailed;
    switch (read_book_row(line, header_allowed, tick, round, row, fault)) {
      case LineStatus::kEmpty:
        continue;
      case LineStatus::kHeader:
        // One header at most: another line without numbers is a fault.
        header_allowed = false;
        continue;
      case LineStatus::kError:
        return BookRead::kFault;
      case LineStatus::kRow:
        break;
    }
    // Ten levels make 40 fields.
    book.fields = 4 * row.levels;
    ++book.rows;
    return BookRead::kRow;
  }
}

BookRead next_book_row(BookFile& book, std::string& fault) {
  for (;;) {
    std::string_view line;
    const Pulled pulled = book.lines.next(line);
    if (pulled == Pulled::kEnd) return BookRead::kEnd;
    if (pulled == Pulled::kReadFailed) return BookRead::kReadFailed;
    switch (check_book_row(line, book.fields, fault)) {
      case LineStatus::kEmpty:
        continue;
      case LineStatus::kError:
        return BookRead::kFault;
      // check_book_row never gives kHeader; a later line of names is judged by its commas like any
      // other.
      case LineStatus::kHeader:
      case LineStatus::kRow:
        break;
    }
    ++book.rows;
    return BookRead::kRow;
  }
}

}  // namespace lobster
