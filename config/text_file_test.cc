#include "config/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
FilePtr file_with(const std::string& bytes) {
  FilePtr f(tmpfile());
  fwrite(bytes.data(), 1, bytes.size(), f.get());
  rewind(f.get());
  return f;
}

std::vector<std::string> pieces_of(const std::string& bytes, size_t limit = SIZE_MAX, bool* too_large = nullptr) {
  FilePtr f = file_with(bytes);
  TextReader reader(f.get(), limit);
  char buffer[TEXT_PIECE + 1];
  size_t length;
  std::vector<std::string> pieces;
  while (reader.read_piece(buffer, length)) pieces.emplace_back(buffer, length);
  if (too_large) *too_large = reader.too_large();
  return pieces;
}

TEST(TextFile, ReadingDropsCarriageReturnsStopsAtCtrlZAndCutsLongLines) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pieces_of("a\r\nb\n"), (V{"a\n", "b\n"}));
  EXPECT_EQ(pieces_of("a\r\r\n\r\n"), (V{"a\n", "\n"}));
  EXPECT_EQ(pieces_of("one\nlast"), (V{"one\n", "last"}));
  EXPECT_EQ(pieces_of("one\ntwo\x1Athree\n"), (V{"one\n", "two"}));
  EXPECT_EQ(pieces_of("\x1A" "after\n"), V{});
  EXPECT_EQ(pieces_of(std::string(600, 'x') + "\n"), (V{std::string(511, 'x'), std::string(89, 'x') + "\n"}));
  EXPECT_EQ(pieces_of(""), V{});
}

TEST(TextFile, ALimitEndsTheFileThereAndSaysSoOnlyWhenMoreFollowed) {
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    size_t limit;
    V pieces;
    bool too_large;
  } cases[] = {
      {"ab\ncd\n", 6, {"ab\n", "cd\n"}, false},
      {"ab\ncd\ne", 6, {"ab\n", "cd\n"}, true},
      {"ab\ncd\n", 4, {"ab\n", "c"}, true},
      {"a\r\nb", 2, {"a"}, true},  // a carriage return counts as read
      {"ab\x1A" "cd", 3, {"ab"}, false},
  };
  for (const Case& c : cases) {
    bool too_large = !c.too_large;
    EXPECT_EQ(pieces_of(c.bytes, c.limit, &too_large), c.pieces) << c.bytes;
    EXPECT_EQ(too_large, c.too_large) << c.bytes;
  }
}

}  // namespace
