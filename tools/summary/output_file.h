// OutputFile: where the summary goes, standard output or a named file, the
// latter written whole or not at all.
//
// A named file is written under a temporary name in the same directory and
// renamed over the target by commit(), so that a run that fails leaves an
// existing file as it was; destroying an OutputFile that was not committed
// removes the temporary file. Standard output is written as the text comes.
#ifndef MATCHER_TOOLS_SUMMARY_OUTPUT_FILE_H_
#define MATCHER_TOOLS_SUMMARY_OUTPUT_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // An empty path is standard output. Returns 0, or the errno of creating
  // the temporary file.
  int open(const std::string& path);

  // Returns 0, or the errno of the first write that failed; once one has,
  // later writes do nothing and return it again.
  int write(std::string_view text);

  // Flushes, and renames a named file into place. Returns 0 or an errno.
  int commit();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temporary_;  // empty for standard output, or once renamed
  int error_ = 0;
};

#endif  // MATCHER_TOOLS_SUMMARY_OUTPUT_FILE_H_
