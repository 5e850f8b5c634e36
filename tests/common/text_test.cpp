// Line and token handling shared by the three programs.
#include "common/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/sandbox.h"

// The cut is made at the first LF, and then at the first CR in what remains: "ab\rcd\nef" becomes
// "ab\rcd" and then "ab".
TEST(CleanStringTest, CutsAtLineFeedThenCarriageReturn) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"plain line end", "md0,raid1\n", "md0,raid1"},
      {"CR-LF line end", "md0,raid1\r\n", "md0,raid1"},
      {"CR before a later LF cuts at the CR", "ab\rcd\nef", "ab"},
      {"LF before a later CR cuts at the LF", "ab\ncd\ref", "ab"},
      {"no line end", "status,1", "status,1"},
      {"empty", "", ""},
      {"only a line end", "\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.in;
    CleanString(line);
    EXPECT_EQ(line, c.out);
  }
}

// Empty fields are dropped wherever they fall, so ",,a,b," yields just "a" and "b", and an
// all-comma or empty record yields no fields.
TEST(SplitFieldsTest, SkipsEmptyFieldsLikeStrtok) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> out;
  } cases[] = {
      {"ordinary record", "md1,linear,-1,0", {"md1", "linear", "-1", "0"}},
      {"run of commas counts as one", "a,,b", {"a", "b"}},
      {"leading and trailing commas", ",,a,b,", {"a", "b"}},
      {"only commas", ",,,", {}},
      {"empty", "", {}},
      {"no comma", "nonraid", {"nonraid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> got;
    // Each field is a view into c.in and is copied into a string so the results can be compared.
    for (std::string_view field : Split_Fields(c.in)) got.emplace_back(field);
    EXPECT_EQ(got, c.out);
  }
}

// Leading blanks and one sign are accepted and reading stops at the first non-digit; values past
// the int range clamp to INT_MAX or INT_MIN.
TEST(AtoiValueTest, ReadsLeadingDigitsLikeAtoi) {
  struct Case {
    const char* in;
    int out;
  } cases[] = {
      {"3", 3},
      {"03", 3},
      {"010", 10},
      {"-1", -1},
      {"+4", 4},
      {"  7", 7},
      {"\t2x", 2},
      {"1 ", 1},
      {"abc", 0},
      {"", 0},
      {"- 1", 0},
      {"4abc", 4},
      {"99999999999999999999", 2147483647},
      {"-99999999999999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Atoi_Value(c.in), c.out);
  }
}

// With no mark the whole text comes back, and with the mark last the result is empty.
TEST(AfterLastTest, TakesTextAfterLastMark) {
  EXPECT_EQ(After_Last("/dev/sda2", '/'), "sda2");
  EXPECT_EQ(After_Last("sda2", '/'), "sda2");
  EXPECT_EQ(After_Last("/dev/", '/'), "");
}

class LineReaderTest : public Sandbox {};

// Pieces hold at most 255 characters, as fgets gives with a 256-byte buffer: the 300-character
// line splits into 255 characters and then 45 characters plus its line end, which makes four
// pieces in all.
TEST_F(LineReaderTest, ReadsInPiecesOf255Characters) {
  std::string long_line(300, 'x');
  Write("/tmp/lines", "short\n" + long_line + "\nlast");
  LineReader reader(At("/tmp/lines").c_str());
  ASSERT_TRUE(reader.Opened());
  std::vector<std::string> pieces;
  for (std::string piece; reader.Next(piece);) pieces.push_back(piece);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], "short\n");
  EXPECT_EQ(pieces[1], std::string(255, 'x'));
  EXPECT_EQ(pieces[2], std::string(45, 'x') + "\n");
  EXPECT_EQ(pieces[3], "last");
  EXPECT_FALSE(reader.Failed());
}

// 254 characters plus the LF fill exactly one 255-character piece; 255 characters fill a piece
// alone, so the LF comes back as a piece of its own.
TEST_F(LineReaderTest, LineOf254CharactersAndItsLineEndIsOnePiece) {
  Write("/tmp/lines",
        std::string(254, 'y') + "\n" + std::string(255, 'z') + "\n");
  LineReader reader(At("/tmp/lines").c_str());
  std::vector<std::string> pieces;
  for (std::string piece; reader.Next(piece);) pieces.push_back(piece);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(254, 'y') + "\n");
  EXPECT_EQ(pieces[1], std::string(255, 'z'));
  EXPECT_EQ(pieces[2], "\n");
}

// The text of a piece ends at its first zero byte; the rest of that piece ("cd\n") is never
// returned, so the next piece is "ef\n".
TEST_F(LineReaderTest, TextOfAPieceStopsAtAZeroByte) {
  Write("/tmp/lines", std::string("ab\0cd\nef\n", 9));
  LineReader reader(At("/tmp/lines").c_str());
  std::string piece;
  ASSERT_TRUE(reader.Next(piece));
  EXPECT_EQ(piece, "ab");
  ASSERT_TRUE(reader.Next(piece));
  EXPECT_EQ(piece, "ef\n");
}

// The reader reads the file in blocks of its own; its pieces must still be
// exactly those of fgets, also where lines cross block boundaries.
TEST_F(LineReaderTest, PiecesAreThoseOfFgetsAcrossAWholeFile) {
  // A fixed linear congruential seed builds 400 lines of 0 to 599 characters. Some lines get a
  // zero byte as their second-to-last character, some get a CR before the LF, and the text ends
  // without a line end.
  std::string text;
  unsigned seed = 7;
  for (int line = 0; line < 400; ++line) {
    seed = seed * 1103515245u + 12345u;
    std::size_t length = (seed >> 8) % 600;
    for (std::size_t i = 0; i < length; ++i)
      text += static_cast<char>('a' + (i + line) % 26);
    if (line % 37 == 5 && length > 3) text[text.size() - 2] = '\0';
    if (line % 53 == 0) text += '\r';
    text += '\n';
  }
  text += "no line end at the very end";
  Write("/tmp/lines", text);

  // The expected pieces come from fgets with a 256-byte buffer; building each string from the
  // buffer also cuts it at its first zero byte, as the reader does.
  std::vector<std::string> expected;
  std::FILE* file = std::fopen(At("/tmp/lines").c_str(), "r");
  ASSERT_NE(file, nullptr);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr)
    expected.push_back(buffer);
  std::fclose(file);

  LineReader reader(At("/tmp/lines").c_str());
  std::vector<std::string> pieces;
  for (std::string piece; reader.Next(piece);) pieces.push_back(piece);
  EXPECT_FALSE(reader.Failed());
  // Checks that the text is longer than 12288 bytes.
  EXPECT_GT(text.size(), 3 * 4096u);
  EXPECT_EQ(pieces, expected);
}

// Next_Line returns whole lines of any length with their zero bytes kept, and the last line comes
// back without a line end.
TEST_F(LineReaderTest, WholeLinesKeepZeroBytesAndAnyLength) {
  const std::string long_line = std::string(5000, 'q') + "\n";
  Write("/tmp/lines",
        std::string("ab\0cd\n", 6) + long_line + std::string(300, 'z'));
  LineReader reader(At("/tmp/lines").c_str());
  std::vector<std::string> lines;
  for (std::string line; reader.Next_Line(line);) lines.push_back(line);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(lines,
            (std::vector<std::string>{std::string("ab\0cd\n", 6), long_line,
                                      std::string(300, 'z')}));
}

// A reader sees a line as pieces of 255 characters, each up to its first
// zero byte: a key is found in the line when it stands in one of those.
TEST(SeenInLineTest, KeysAsTheLineBufferReaderFindsThem) {
  // The "across two pieces" case: 254 y's plus "m" fill the first 255-character piece, so "md1" is
  // split and not seen. In the zero-byte-then-piece case, the first piece is exactly 255
  // characters, so "md1" opens the next piece.
  struct Case {
    const char* name;
    std::string line;
    bool seen;
  } cases[] = {
      {"anywhere in a short line", "x,md1,y\n", true},
      {"not there", "x,md2,y\n", false},
      {"after a zero byte", std::string("x\0md1\n", 6), false},
      {"in a later piece", std::string(300, 'y') + "md1\n", true},
      {"in the piece after a zero byte",
       std::string("y\0", 2) + std::string(253, 'y') + "md1\n", true},
      {"after a zero byte in a later piece",
       std::string(255, 'y') + std::string("\0md1\n", 5), false},
      {"across two pieces", std::string(254, 'y') + "md1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Seen_In_Line(c.line, "md1"), c.seen);
  }
}

TEST_F(LineReaderTest, DirectoryInPlaceOfFileIsAReadFailure) {
  MakeDir("/tmp/dir");
  LineReader reader(At("/tmp/dir").c_str());
  std::string piece;
  // A directory may or may not open; if it does, the first Next fails and Failed reports it.
  if (reader.Opened()) {
    EXPECT_FALSE(reader.Next(piece));
    EXPECT_TRUE(reader.Failed());
  }
  LineReader missing(At("/tmp/none").c_str());
  // A missing file is simply not opened; that is not counted as a read failure.
  EXPECT_FALSE(missing.Opened());
  EXPECT_FALSE(missing.Failed());
}

TEST_F(LineReaderTest, OutFileReportsAFileThatCannotBeWritten) {
  OutFile good(At("/tmp/out").c_str());
  good.Write("text\n");
  EXPECT_TRUE(good.Close());
  EXPECT_EQ(Read("/tmp/out"), "text\n");

  // /dev/full opens, but 10000 bytes cannot be written there, so Close reports the failure.
  OutFile full("/dev/full");
  ASSERT_TRUE(full.Opened());
  full.Write(std::string(10000, 'x'));
  EXPECT_FALSE(full.Close());

  MakeDir("/tmp/adir");
  // A directory cannot be opened for writing, and Close on an unopened OutFile also returns false.
  OutFile on_dir(At("/tmp/adir").c_str());
  EXPECT_FALSE(on_dir.Opened());
  EXPECT_FALSE(on_dir.Close());
}
