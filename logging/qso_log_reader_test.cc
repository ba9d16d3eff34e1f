#include "logging/qso_log_reader.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {
// A file over the bytes that counts what is read from it.
struct CountedText {
  std::string bytes;
  size_t at = 0, read = 0;
};
FILE* open_counted(CountedText& text) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
    auto* t = static_cast<CountedText*>(cookie);
    size_t n = std::min(size, t->bytes.size() - t->at);
    t->bytes.copy(buffer, n, t->at);
    t->at += n;
    t->read += n;
    return static_cast<ssize_t>(n);
  };
  return fopencookie(&text, "rb", io);
}

std::vector<std::string> lines_of(const std::string& bytes, long long* cut = nullptr) {
  CountedText text{bytes};
  FILE* f = open_counted(text);
  QsoLineReader reader(f);
  std::vector<std::string> lines;
  for (std::string_view line; reader.next(line);) lines.emplace_back(line);
  if (cut) *cut = reader.cut();
  fclose(f);
  return lines;
}

TEST(QsoLineReader, LinesWithoutTheirEndsCrLfOrNotUpToACtrlZ) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lines_of("a\r\nb\n\n\nc"), (V{"a", "b", "", "", "c"}));
  EXPECT_EQ(lines_of("a\n"), V{"a"});
  EXPECT_EQ(lines_of(""), V{});
  EXPECT_EQ(lines_of("a\nb\x1a" "c\nd\n"), (V{"a", "b"}));
  EXPECT_EQ(lines_of("a\n\x1a" "c\n"), V{"a"});
  // Lines across the reader's chunks come whole.
  const std::string long_line(QSO_LINE_LONGEST, 'x');
  long long cut = -1;
  EXPECT_EQ(lines_of("h\n" + long_line + "\r\nend\n", &cut), (V{"h", long_line, "end"}));
  EXPECT_EQ(cut, 0);
  EXPECT_EQ(lines_of(long_line + "y\n", &cut), V{long_line});
  EXPECT_EQ(cut, 1);
}

TEST(QsoLineReader, ALineTooLongComesCutAndTheRestIsPassedOver) {
  using V = std::vector<std::string>;
  const std::string kept(QSO_LINE_LONGEST, 'x');
  long long cut = 0;
  EXPECT_EQ(lines_of(kept + std::string(200000, 'y') + "\nnext\n" + kept + "z", &cut), (V{kept, "next", kept}));
  EXPECT_EQ(cut, 2);
  EXPECT_EQ(lines_of(kept + "y\x1a" "gone\n", &cut), V{kept});
}

// A file without line ends tells whether it is a QSO log after one line's
// worth: it is never read to its end first.
TEST(QsoLineReader, TheFirstLineIsKnownWithoutReadingTheRest) {
  CountedText text{"no header" + std::string(10 << 20, 'j')};
  FILE* f = open_counted(text);
  QsoLineReader reader(f);
  std::string_view line;
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line.substr(0, 9), "no header");
  EXPECT_LE(text.read, 2 * QSO_LINE_LONGEST);
  fclose(f);
}

TEST(QsoRecordReader, RecordsBetweenEmptyLinesEachAsItEnds) {
  QsoRecordReader r;
  EXPECT_FALSE(r.line(""));
  EXPECT_FALSE(r.line("Callsign: K5AB"));
  EXPECT_FALSE(r.line("Callsign: TWICE"));
  EXPECT_TRUE(r.line(""));
  EXPECT_EQ(r.record().field[0], "K5AB");
  EXPECT_EQ(r.record().other_lines, std::vector<std::string>{"Callsign: TWICE"});
  EXPECT_FALSE(r.line(""));
  EXPECT_FALSE(r.line("Mode: FM"));
  EXPECT_TRUE(r.end());
  EXPECT_EQ(r.record().field[0], "");
  EXPECT_EQ(r.record().field[5], "FM");
  EXPECT_TRUE(r.record().other_lines.empty());
  EXPECT_FALSE(r.end());
}

// Millions of lines without an empty one would all be one record.
TEST(QsoRecordReader, ARecordTooLongLeavesOutItsFurtherLinesAndTheNextIsWhole) {
  QsoRecordReader r;
  const std::string line(1000, 's');
  const size_t fit = QSO_RECORD_LONGEST / line.size();
  for (size_t i = 0; i < fit + 50; ++i) EXPECT_FALSE(r.line(line));
  EXPECT_TRUE(r.line(""));
  EXPECT_EQ(r.record().other_lines.size(), fit);
  EXPECT_EQ(r.left_out(), 50);
  EXPECT_FALSE(r.line("Callsign: K5AB"));
  EXPECT_TRUE(r.end());
  EXPECT_EQ(r.record().field[0], "K5AB");
  EXPECT_TRUE(r.record().other_lines.empty());
}
}  // namespace
