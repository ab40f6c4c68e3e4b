// Destination: where the converted messages go, standard output or a file
// OUT, and their placement there whole or not at all once the conversion
// is done: the count line, then the spooled messages, then those still in
// the block (message_out.h).
//
// OUT is written beside its final place under a hidden name
// (".OUT.XXXXXX"), given the mode a new file would get, and renamed to OUT
// only when all of it is written; a failure removes it and leaves OUT as
// it was. Standard output gets the messages as they are copied; nothing
// is written to it before the conversion has succeeded. The folder "beside
// OUT" is found as the first converter found it, from OUT made absolute
// and normalised by its text alone (".." drops the folder before it).
#ifndef MATCHER_LOBSTER_DESTINATION_H_
#define MATCHER_LOBSTER_DESTINATION_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "message_out.h"

namespace lobster {

struct Destination {
  bool standard_output = true;
  std::string path;         // OUT as given
  std::string shown;        // how messages name it: OUT, or "standard output"
  std::string directory;    // OUT's folder
  int directory_error = 0;  // the errno of finding it (a working folder gone)
};

Destination destination_for(const std::optional<std::string>& output);

// The folder of `path` made absolute against `working_folder`, as Python's
// os.path.dirname(os.path.abspath(path)) gives it.
std::string folder_of(std::string_view path, std::string_view working_folder);

// Writes the output: 0, or the errno of the first failure.
int place_output(const Destination& destination, MessageOut& out);

// Writes a file of `destination` (never standard output) beside its place
// under a hidden name, by `write` of its descriptor (0 or an errno): 0 and
// that name in `temporary`, or the errno of the first failure, with
// nothing left. The caller renames it into place or unlinks it.
int write_beside(const Destination& destination, const std::function<int(int)>& write,
                 std::string& temporary);

}  // namespace lobster

#endif  // MATCHER_LOBSTER_DESTINATION_H_
