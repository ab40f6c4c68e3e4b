// Where the converter writes and how: the folder beside OUT as Python's
// path functions find it, the count line ahead of messages from the spool
// and the block, OUT replaced whole with a new file's mode, and a failure
// that leaves OUT as it was and no file behind.
#include "destination.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "message_out.h"
#include "spool.h"
#include "temp_dir.h"

namespace {

TEST(DestinationTest, TheFolderBesideOutAsPythonFindsIt) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"out.txt", "/work/here"},
      {"a/out.txt", "/work/here/a"},
      {"a/../out.txt", "/work/here"},
      {"../../../../out.txt", "/"},
      {"./a//b/./out.txt", "/work/here/a/b"},
      {"out/", "/work/here"},  // the name is "", in the folder "out" stands in
      {"/abs/out.txt", "/abs"},
      {"/out.txt", "/"},
      {"//net/out.txt", "//net"},
      {"///x/out.txt", "/x"},
      {"", "/work"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lobster::folder_of(c.path, "/work/here"), c.folder) << c.path;
  }
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Messages that pass through the spool (the block flushed on the way) and
// end in the block.
std::string put_messages(lobster::MessageOut& out, int count) {
  std::string expected;
  for (int i = 1; i <= count; ++i) {
    lobster::put_order(out, i % 2 == 0, static_cast<uint32_t>(i), 100);
    expected += (i % 2 == 0 ? "BUY " : "SELL ") + std::to_string(i) + " 100\n";
    if (i % 1000 == 0) lobster::flush_block(out);
  }
  return expected;
}

TEST(DestinationTest, OutIsReplacedWholeWithANewFilesMode) {
  TempDir folder;
  const std::string target = folder.write("out.txt", "old\n");
  lobster::MessageOut out;
  out.spool.directory = folder.path().string();
  const std::string expected = std::to_string(2500) + "\n" + put_messages(out, 2500);
  EXPECT_GT(out.spool.size, 0u);
  EXPECT_GT(out.used, 0u);
  // The spool has no name in the folder.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"out.txt"}));

  const lobster::Destination destination = lobster::destination_for(target);
  EXPECT_EQ(destination.directory, folder.path().string());
  const mode_t mask = umask(027);
  EXPECT_EQ(lobster::place_output(destination, out), 0);
  umask(mask);
  EXPECT_EQ(contents(target), expected);
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"out.txt"}));
}

TEST(DestinationTest, AFailureLeavesOutAsItWasAndNothingBehind) {
  TempDir folder;
  const std::string target = folder.write("out.txt", "old\n");
  std::filesystem::create_directory(folder.path() / "taken");
  lobster::MessageOut out;
  out.spool.directory = folder.path().string();
  put_messages(out, 10);
  // A folder where OUT should go: the rename fails.
  const lobster::Destination onto_folder =
      lobster::destination_for((folder.path() / "taken").string());
  EXPECT_EQ(lobster::place_output(onto_folder, out), EISDIR);
  const lobster::Destination nowhere =
      lobster::destination_for((folder.path() / "none" / "out.txt").string());
  EXPECT_EQ(lobster::place_output(nowhere, out), ENOENT);
  EXPECT_EQ(contents(target), "old\n");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"out.txt", "taken"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "taken"));
}

TEST(DestinationTest, ASpoolThatCannotBeMadeKeepsItsError) {
  TempDir folder;
  lobster::MessageOut out;
  out.spool.directory = (folder.path() / "none").string();
  put_messages(out, 1000);
  EXPECT_EQ(out.spool.error, ENOENT);
  EXPECT_EQ(out.spool.size, 0u);
}

TEST(DestinationTest, TheSpoolCopiesToAPipeAsToAFile) {
  TempDir folder;
  lobster::MessageOut out;
  out.spool.directory = folder.path().string();
  const std::string expected = put_messages(out, 3000);
  lobster::flush_block(out);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pipe holds 64 KiB; the copy is smaller than that.
  ASSERT_LT(out.spool.size, 65536u);
  EXPECT_EQ(lobster::copy_spool(out.spool, ends[1]), 0);
  close(ends[1]);
  std::string copied;
  char piece[4096];
  for (ssize_t n; (n = read(ends[0], piece, sizeof piece)) > 0;) copied.append(piece, n);
  close(ends[0]);
  EXPECT_EQ(copied, expected);
}

}  // namespace
