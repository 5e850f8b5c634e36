// Line and token handling shared by the three programs.
//
// Files are read the way the stored formats expect: in pieces of at most
// 255 characters (a 256-byte line buffer), each piece ending after its
// line feed, and a piece's text stopping at a zero byte. Fields are split
// at "," with empty fields skipped, and numbers are read by their leading
// digits. These rules are part of the file formats: readers on the
// appliance rely on them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Longest piece of a line one read returns, line end included.
inline constexpr std::size_t kMaxLinePiece = 255;

// Cuts the text at its first line feed, then at its first carriage return.
void CleanString(std::string& line);

// True when `needle` occurs anywhere in `text` (an empty needle always does).
inline bool Contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// True when a reader finds `key` in the whole line `line`: in one of the
// pieces a 256-byte line buffer cuts it into, each up to its first zero
// byte.
bool Seen_In_Line(std::string_view line, std::string_view key);

// The text after the last occurrence of `mark`, or the whole text without one.
std::string_view After_Last(std::string_view text, char mark);

// Splits at `separator`, skipping empty fields: a run of separators counts
// as one and leading or trailing separators yield nothing.
std::vector<std::string_view> Split_Fields(std::string_view text,
                                           char separator = ',');

// Describes `text`, given as `what`, when it is longer than `max_length`:
// what "text" is longer than N characters. Empty when it fits.
std::string Length_Problem(std::string_view what, std::string_view text,
                           std::size_t max_length);

// Reads a number as the standard atoi does: optional leading blanks and
// sign, then leading decimal digits; no digits reads as 0. Values beyond
// the range of int are held at its limits instead of overflowing.
int Atoi_Value(std::string_view text);

// True when the file can be opened for reading (the existence test that
// markers and locks use).
bool File_Exists(const char* path);

// Reads a file piece by piece, exactly as `fgets` into a 256-byte buffer
// would (see above). It reads the file itself, in blocks, rather than
// through a stdio stream: the programs reopen their small files many times
// per run, and a stream costs more to open and close than the reading.
// Not copyable; closes the file when done.
class LineReader {
 public:
  explicit LineReader(const char* path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool Opened() const { return fd_ >= 0; }
  const char* Path() const { return path_.c_str(); }
  // Fills `piece` with the next piece; false at the end or on a read error.
  bool Next(std::string& piece);
  // Fills `line` with the next whole line, every byte as it stands in the
  // file (zero bytes and what follows them included), through its line end
  // and of any length: for carrying lines over into a new version
  // unchanged. False at the end.
  bool Next_Line(std::string& line);
  // True when reading stopped because of an error, not the end of the file
  // (for example when a directory stands where the file is expected).
  bool Failed() const { return failed_; }

 private:
  // Reads the next block; false at the end of the file or on an error.
  bool Fill();
  // The next piece, every byte as read; false when nothing was left.
  bool Read_Piece(std::string& piece);

  std::string path_;
  int fd_;
  bool failed_ = false;
  bool at_end_ = false;    // the end, once seen, stays (as with stdio)
  std::size_t start_ = 0;  // unread bytes of the block: [start_, end_)
  std::size_t end_ = 0;
  char block_[4096];
};

// A file written from scratch (created or truncated) whose every write is
// checked. Close() tells whether the whole text reached the file.
class OutFile {
 public:
  explicit OutFile(const char* path);
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  bool Opened() const { return file_ != nullptr; }
  void Write(std::string_view text);
  // Flushes and closes; true only when the file opened and every byte of
  // every write, and the close, succeeded.
  bool Close();

 private:
  std::FILE* file_;
  bool ok_;
};
