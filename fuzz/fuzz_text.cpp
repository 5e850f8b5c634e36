// The line and token helpers every program reads its files with, held
// against the C functions whose behaviour the file formats keep: fgets
// into 256 bytes, strtok at ",", atoi; and CleanString's cut.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz/fuzz_sandbox.h"

namespace {

void Check(bool holds, const char* what) {
  if (!holds) fuzz::Require({what}, "the line and token helpers");
}

std::vector<std::string> Strtok_Fields(std::string text) {
  std::vector<std::string> fields;
  for (char* token = std::strtok(text.data(), ","); token != nullptr;
       token = std::strtok(nullptr, ","))
    fields.emplace_back(token);
  return fields;
}

int Strtol_Value(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // C text ends at a zero byte: what strtok and atoi see.
  std::string c_text(input.c_str());

  std::string clean = input;
  CleanString(clean);
  Check(clean.find_first_of("\r\n") == std::string::npos,
        "CleanString left a line end");
  Check(input.compare(0, clean.size(), clean) == 0,
        "CleanString changed the text before the cut");

  std::vector<std::string_view> fields = Split_Fields(c_text);
  std::vector<std::string> expected = Strtok_Fields(c_text);
  Check(fields.size() == expected.size(), "Split_Fields counts unlike strtok");
  for (std::size_t i = 0; i < fields.size() && i < expected.size(); ++i)
    Check(fields[i] == expected[i], "Split_Fields splits unlike strtok");

  Check(Atoi_Value(c_text) == Strtol_Value(c_text),
        "Atoi_Value reads unlike atoi");
  Check(Contains(input, After_Last(input, '/')), "After_Last left the text");
  Check(After_Last(input, '/').find('/') == std::string_view::npos,
        "After_Last kept a mark");

  // Reading the input as a file.
  static const std::string file = fuzz::Root() + "/text_input";
  static bool laid_out = false;
  if (!laid_out) {
    fuzz::Lay_Out(nullptr, 0);
    laid_out = true;
  }
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(input.data(), 1, input.size(), out);
  std::fclose(out);

  // As whole lines: each through its first line feed, the last one
  // possibly without, together giving the file back; and as pieces, which
  // are those lines cut every 255 characters, each piece's text ending at
  // its first zero byte.
  std::string whole;
  {
    LineReader lines(file.c_str());
    LineReader pieces(file.c_str());
    std::vector<std::string> expected;
    std::string line;
    while (lines.Next_Line(line)) {
      Check(!line.empty() && (line.find('\n') == std::string::npos ||
                              line.find('\n') == line.size() - 1),
            "Next_Line gave other than one line");
      whole += line;
      for (std::size_t at = 0; at < line.size(); at += kMaxLinePiece) {
        std::string piece = line.substr(at, kMaxLinePiece);
        expected.push_back(piece.substr(0, piece.find('\0')));
      }
    }
    std::vector<std::string> got;
    for (std::string piece; pieces.Next(piece);) got.push_back(piece);
    Check(got == expected, "Next gave other than the lines' pieces");
    Check(!lines.Failed() && !pieces.Failed(), "reading a file failed");
  }
  Check(whole == input, "the lines do not give the file back");
  return 0;
}
