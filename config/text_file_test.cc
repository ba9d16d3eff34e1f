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

std::vector<std::string> pieces_of(const std::string& bytes) {
  FilePtr f = file_with(bytes);
  TextReader reader(f.get());
  char buffer[TEXT_PIECE + 1];
  size_t length;
  std::vector<std::string> pieces;
  while (reader.read_piece(buffer, length)) pieces.emplace_back(buffer, length);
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

}  // namespace
