/*
 * Reads files the way the stored formats are read. LineReader pulls 4096-byte blocks from a file
 * descriptor and hands out pieces of at most 255 bytes, each ending after its line feed, or whole
 * lines built from such pieces; Seen_In_Line applies the same cut to a line already in memory. The
 * field, number and length helpers work on views of such lines, and OutFile remembers any failed
 * write until Close reports it.
 */
#include "common/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

void CleanString(std::string& line) {
  std::size_t end = line.find('\n');
  // For example "md0\r\n" becomes "md0": the text is cut at the line feed first, then at the
  // carriage return before it.
  if (end != std::string::npos) line.resize(end);
  end = line.find('\r');
  if (end != std::string::npos) line.resize(end);
}

bool Seen_In_Line(std::string_view line, std::string_view key) {
  // A 300-byte line is tested as bytes 0 to 254 and 255 to 299, each cut at its first zero byte,
  // so a key that straddles byte 255 is not seen.
  for (std::size_t at = 0; at < line.size(); at += kMaxLinePiece) {
    std::string_view piece = line.substr(at, kMaxLinePiece);
    if (Contains(piece.substr(0, piece.find('\0')), key)) return true;
  }
  return false;
}

std::string_view After_Last(std::string_view text, char mark) {
  std::size_t at = text.rfind(mark);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

std::vector<std::string_view> Split_Fields(std::string_view text,
                                           char separator) {
  std::vector<std::string_view> fields;
  // Room for every record and entry of the stored formats (nine fields at
  // most) at once, instead of growing step by step.
  fields.reserve(12);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    // Empty fields are dropped: "a,,b," gives "a" and "b".
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

std::string Length_Problem(std::string_view what, std::string_view text,
                           std::size_t max_length) {
  if (text.size() <= max_length) return "";
  return std::string(what) + " \"" + std::string(text) + "\" is longer than " +
         std::to_string(max_length) + " characters";
}

int Atoi_Value(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Stopping once past INT_MAX+1 keeps a long run of digits from overflowing long long, while
    // "-2147483648" still comes out as INT_MIN exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool File_Exists(const char* path) {
  // An existing file that cannot be opened for reading counts as absent.
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

LineReader::LineReader(const char* path)
    : path_(path), fd_(open(path, O_RDONLY | O_CLOEXEC)) {}

LineReader::~LineReader() {
  if (fd_ >= 0) close(fd_);
}

bool LineReader::Fill() {
  if (at_end_ || failed_) return false;
  ssize_t got;
  do {
    got = read(fd_, block_, sizeof block_);
  } while (got < 0 && errno == EINTR);
  // Both flags are sticky, so later calls return false without reading again.
  if (got <= 0) {
    (got == 0 ? at_end_ : failed_) = true;
    return false;
  }
  start_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

bool LineReader::Read_Piece(std::string& piece) {
  piece.clear();
  if (fd_ < 0) return false;
  // Up to 255 bytes, through the first line feed.
  while (piece.size() < kMaxLinePiece) {
    if (start_ == end_ && !Fill()) break;
    const char* from = block_ + start_;
    // A piece may span two blocks; room is capped both by the block's unread bytes and by what the
    // piece can still take.
    std::size_t room = std::min(end_ - start_, kMaxLinePiece - piece.size());
    const void* feed = std::memchr(from, '\n', room);
    std::size_t take = feed ? static_cast<const char*>(feed) - from + 1 : room;
    piece.append(from, take);
    start_ += take;
    if (feed) break;
  }
  return !piece.empty();
}

bool LineReader::Next(std::string& piece) {
  // Nothing left, or a read error (which loses the piece, as with fgets).
  if (!Read_Piece(piece) || failed_) return false;
  // The text ends at a zero byte, as C text does.
  std::size_t zero = piece.find('\0');
  if (zero != std::string::npos) piece.resize(zero);
  return true;
}

bool LineReader::Next_Line(std::string& line) {
  line.clear();
  std::string piece;
  while (Read_Piece(piece)) {
    line += piece;
    // A read error just ends the line early; callers learn of it through Failed(), as Carry_Lines
    // does.
    if (line.back() == '\n') break;
  }
  return !line.empty();
}

OutFile::OutFile(const char* path)
    : file_(std::fopen(path, "w+")), ok_(file_ != nullptr) {}

OutFile::~OutFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutFile::Write(std::string_view text) {
  if (file_ == nullptr || text.empty()) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size())
    ok_ = false;
}

bool OutFile::Close() {
  if (file_ == nullptr) return false;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) ok_ = false;
  if (std::fclose(file_) != 0) ok_ = false;
  // Clearing file_ keeps the destructor from closing the stream a second time, and makes a second
  // Close return false.
  file_ = nullptr;
  return ok_;
}
