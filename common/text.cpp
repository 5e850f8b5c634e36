#include "common/text.h"

#include <cctype>
#include <climits>

void CleanString(std::string& line) {
  std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  end = line.find('\r');
  if (end != std::string::npos) line.resize(end);
}

std::string_view After_Last(std::string_view text, char mark) {
  std::size_t at = text.rfind(mark);
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

std::vector<std::string_view> Split_Fields(std::string_view text,
                                           char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

int Atoi_Value(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() &&
         std::isspace(static_cast<unsigned char>(text[at])))
    ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool File_Exists(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

LineReader::LineReader(const char* path) : file_(std::fopen(path, "r")) {}

LineReader::~LineReader() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineReader::Next(std::string& piece) {
  char buffer[kMaxLinePiece + 1];
  if (file_ == nullptr || std::fgets(buffer, sizeof buffer, file_) == nullptr)
    return false;
  piece.assign(buffer);  // the text ends at a zero byte, as C text does
  return true;
}

bool LineReader::Next_Raw(std::string& piece) {
  piece.clear();
  if (file_ == nullptr) return false;
  int c;
  while (piece.size() < kMaxLinePiece && (c = std::getc(file_)) != EOF) {
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

bool LineReader::Failed() const {
  return file_ != nullptr && std::ferror(file_) != 0;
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
  file_ = nullptr;
  return ok_;
}
