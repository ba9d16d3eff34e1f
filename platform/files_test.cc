#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {
TEST(OpenRegularForReading, OnlyAPlainFileOpensAndNothingHoldsTheOpen) {
  char dir[] = "/tmp/pelmor_regular_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string plain = std::string(dir) + "/plain", fifo = std::string(dir) + "/fifo";
  FILE* made = fopen(plain.c_str(), "w");
  ASSERT_NE(made, nullptr);
  fputs("line\n", made);
  fclose(made);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  FilePtr f = open_regular_for_reading(plain.c_str());
  ASSERT_NE(f, nullptr);
  char buf[16] = "";
  EXPECT_NE(fgets(buf, sizeof buf, f.get()), nullptr);
  EXPECT_STREQ(buf, "line\n");

  // A FIFO without a writer would block a plain open for good.
  for (const std::string& path : {fifo, std::string(dir), std::string("/dev/zero"), std::string(dir) + "/none"})
    EXPECT_EQ(open_regular_for_reading(path.c_str()), nullptr) << path;
  unlink(plain.c_str());
  unlink(fifo.c_str());
  rmdir(dir);
}

struct FilesTest : ::testing::Test {
  char dir[64] = "/tmp/pelmor_files_XXXXXX";
  std::string plain, fifo;
  void SetUp() override {
    ASSERT_NE(mkdtemp(dir), nullptr);
    plain = std::string(dir) + "/plain";
    fifo = std::string(dir) + "/fifo";
    FILE* made = fopen(plain.c_str(), "w");
    ASSERT_NE(made, nullptr);
    fputs("old\n", made);
    fclose(made);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }
  void TearDown() override {
    unlink(plain.c_str());
    unlink(fifo.c_str());
    unlink((std::string(dir) + "/new").c_str());
    rmdir(dir);
  }
  std::string contents() {
    std::string text;
    FilePtr f(fopen(plain.c_str(), "rb"));
    for (int c; f && (c = fgetc(f.get())) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

TEST_F(FilesTest, ARefusedReadSaysWhatStandsThere) {
  struct Case {
    std::string path;
    bool missing;
    const char* reason;
  } cases[] = {
      {fifo, false, "Is a FIFO"},
      {dir, false, "Is a directory"},
      {"/dev/zero", false, "Is a device"},
      {std::string(dir) + "/none", true, "No such file or directory"},
  };
  for (const Case& c : cases) {
    OpenError error;
    EXPECT_EQ(open_regular_for_reading(c.path.c_str(), error), nullptr) << c.path;
    EXPECT_EQ(error.missing, c.missing) << c.path;
    EXPECT_EQ(error.reason, c.reason) << c.path;
  }
}

// A FIFO without a reader would hold a plain open for writing for good, and
// O_EXCL would call a directory "File exists".
TEST_F(FilesTest, WritingRefusesWhatIsNoFileWithoutWaiting) {
  for (WriteMode mode : {WriteMode::APPEND, WriteMode::REPLACE, WriteMode::CREATE_NEW}) {
    OpenError error;
    EXPECT_EQ(open_for_writing(fifo.c_str(), mode, error), nullptr);
    EXPECT_EQ(error.reason, "Is a FIFO");
    EXPECT_EQ(open_for_writing(dir, mode, error), nullptr);
    EXPECT_EQ(error.reason, "Is a directory");
  }
  std::string reason;
  EXPECT_EQ(path_kind(fifo.c_str(), reason), PathKind::REFUSED);
  EXPECT_EQ(reason, "Is a FIFO");
  EXPECT_EQ(path_kind(dir, reason), PathKind::REFUSED);
  EXPECT_EQ(reason, "Is a directory");
  EXPECT_EQ(path_kind(plain.c_str(), reason), PathKind::REGULAR);
  EXPECT_EQ(path_kind("/dev/null", reason), PathKind::DEVICE);
  EXPECT_EQ(path_kind((std::string(dir) + "/new").c_str(), reason), PathKind::MISSING);
}

TEST_F(FilesTest, WritingAppendsReplacesOrCreatesOnlyWhereNothingIs) {
  OpenError error;
  FilePtr f = open_for_writing(plain.c_str(), WriteMode::APPEND, error);
  ASSERT_NE(f, nullptr) << error.reason;
  fputs("more\n", f.get());
  f.reset();
  EXPECT_EQ(contents(), "old\nmore\n");
  EXPECT_EQ(open_for_writing(plain.c_str(), WriteMode::CREATE_NEW, error), nullptr);
  EXPECT_EQ(error.reason, "File exists");
  f = open_for_writing(plain.c_str(), WriteMode::REPLACE, error);
  ASSERT_NE(f, nullptr) << error.reason;
  fputs("new\n", f.get());
  f.reset();
  EXPECT_EQ(contents(), "new\n");
  f = open_for_writing((std::string(dir) + "/new").c_str(), WriteMode::CREATE_NEW, error);
  EXPECT_NE(f, nullptr) << error.reason;
  // A device opens, as /dev/null for a log thrown away.
  EXPECT_NE(open_for_writing("/dev/null", WriteMode::APPEND, error), nullptr) << error.reason;
  EXPECT_EQ(open_for_writing((std::string(dir) + "/no/such").c_str(), WriteMode::APPEND, error), nullptr);
  EXPECT_TRUE(error.missing);
}
}  // namespace
