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

  // Reading the input as a file: pieces of at most 255 characters, each
  // ending after its line feed, that put together give the file back.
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

  std::string whole;
  {
    LineReader raw(file.c_str());
    LineReader cut(file.c_str());
    std::string piece;
    std::string text;
    while (raw.Next_Raw(piece)) {
      Check(!piece.empty() && piece.size() <= kMaxLinePiece,
            "Next_Raw gave a piece of the wrong size");
      Check(piece.find('\n') == std::string::npos ||
                piece.find('\n') == piece.size() - 1,
            "a piece runs past its line end");
      Check(cut.Next(text), "Next stopped before Next_Raw");
      Check(text == std::string(piece.c_str()),
            "Next gave other than the piece up to its zero byte");
      whole += piece;
    }
    Check(!cut.Next(text), "Next went on after Next_Raw stopped");
    Check(!raw.Failed() && !cut.Failed(), "reading a file failed");
  }
  Check(whole == input, "the pieces do not give the file back");
  return 0;
}
