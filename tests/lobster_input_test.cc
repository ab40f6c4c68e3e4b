// The converter's input: plain bytes as they are, gzip data told by its
// magic and inflated (one member or several), and the faults of each:
// gzip data cut short or damaged, bytes after it, a file that is missing
// or a folder.
#include "input.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <string>

#include "temp_dir.h"

namespace {

// Packs the text as one complete gzip member. Adding 16 to the window bits makes zlib write a gzip
// header and trailer in place of its own.
std::string gzip_of(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  // There is room for the whole result, so a single deflate call with Z_FINISH must reach the end
  // of the stream.
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // The unused tail has to go, or its NULs would count as bytes after the gzip data.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What one file gave. The error comes from opening if opened is false, otherwise from the read
// that failed, and bytes keeps what was read before it.
struct Read {
  bool opened = false;
  bool failed = false;
  std::string bytes;
  std::string error;
};

// All of a file's contents, in reads of at most `room` bytes.
Read read_all(const std::string& path, size_t room) {
  Read result;
  lobster::Input input;
  result.opened = lobster::open_input(input, path);
  if (!result.opened) {
    result.error = lobster::input_error(input);
    return result;
  }
  std::string piece(room, '\0');
  for (;;) {
    const lobster::ReadResult got = lobster::read_input(input, piece.data(), room);
    // Failure is asked about first, so that a failed read is not taken for the end, which is a
    // read of 0 bytes without failure.
    if (got.failed) {
      result.failed = true;
      result.error = lobster::input_error(input);
      return result;
    }
    if (got.bytes == 0) return result;
    EXPECT_LE(got.bytes, room);
    result.bytes.append(piece, 0, got.bytes);
  }
}

// About 650 KB of rows, so reads of 100 or 4096 bytes need many calls while one of 1 MiB has room
// for everything.
std::string some_rows() {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "34200." + std::to_string(i) + ",1," + std::to_string(i) + ",100,1000000,1\n";
  return text;
}

// The content decides, not the name. Two members in a row read as one text, and a lone first magic
// byte or a wrong second one leaves the file plain.
TEST(InputTest, PlainAndGzipReadTheSame) {
  TempDir folder;
  const std::string text = some_rows();
  const std::string half = text.substr(0, text.size() / 2);
  const struct {
    const char* name;
    std::string bytes;
    std::string read;
  } cases[] = {
      {"plain.csv", text, text},
      {"rows.csv", gzip_of(text), text},  // no .gz in the name
      {"members.gz", gzip_of(half) + gzip_of(text.substr(half.size())), text},
      {"empty.gz", gzip_of(""), ""},
      {"empty.csv", "", ""},
      {"one.csv", "\x1f", "\x1f"},
      {"almost.csv", "\x1f\x8a rest", "\x1f\x8a rest"},
  };
  for (const auto& c : cases) {
    const std::string path = folder.write(c.name, c.bytes);
    for (const size_t room : {1, 100, 1 << 20}) {
      // Reading byte by byte is kept for the short files; the long ones would take over 600,000
      // calls.
      if (room == 1 && c.read.size() > 100000) continue;
      const Read got = read_all(path, room);
      EXPECT_TRUE(got.opened && !got.failed) << c.name << ": " << got.error;
      EXPECT_EQ(got.bytes, c.read) << c.name << " in reads of " << room;
    }
  }
}

TEST(InputTest, FaultsOfGzipDataAndOfFiles) {
  TempDir folder;
  const std::string text = some_rows();
  const std::string packed = gzip_of(text);
  std::string damaged = packed;
  // Where inflating notices this flip depends on the packed bytes, so only the start of the
  // message is checked below.
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  std::string bad_check = packed;
  // The trailer is a 4-byte checksum and then a 4-byte length, so the sixth byte from the end lies
  // in the checksum.
  bad_check[bad_check.size() - 6] = static_cast<char>(bad_check[bad_check.size() - 6] ^ 1);
  const struct {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"short.gz", packed.substr(0, packed.size() - 10), "the gzip data ends early"},
      {"magic.gz", "\x1f\x8b", "the gzip data ends early"},
      {"check.gz", bad_check, "the gzip data is corrupt (incorrect data check)"},
      {"after.gz", packed + "trailing", "the gzip data is corrupt (incorrect header check)"},
  };
  for (const auto& c : cases) {
    const Read got = read_all(folder.write(c.name, c.bytes), 4096);
    // These faults show only in reading: even a file of just the two magic bytes opens.
    EXPECT_TRUE(got.opened) << c.name;
    EXPECT_TRUE(got.failed) << c.name;
    EXPECT_EQ(got.error, c.error) << c.name;
  }
  const Read broken = read_all(folder.write("damaged.gz", damaged), 4096);
  EXPECT_TRUE(broken.failed);
  EXPECT_TRUE(broken.error.starts_with("the gzip data is corrupt (")) << broken.error;

  const Read missing = read_all((folder.path() / "none.csv").string(), 4096);
  EXPECT_FALSE(missing.opened);
  EXPECT_EQ(missing.error, "No such file or directory");
  // A folder is refused at opening, not at the first read.
  const Read directory = read_all(folder.path().string(), 4096);
  EXPECT_FALSE(directory.opened);
  EXPECT_EQ(directory.error, "Is a directory");
}

}  // namespace
