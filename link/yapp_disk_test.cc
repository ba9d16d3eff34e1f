#include "link/yapp_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/temp_dir.h"
#include "tnc/yapp_receiver.h"

namespace {

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(YappDisk, FilesAreMadeNewAppendedAndRenamedWithoutReplacing) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  YappDisk disk(dir.path());
  std::string reason;
  EXPECT_EQ(disk.size_of("a"), -1);
  ASSERT_TRUE(disk.open("a.part", true, reason)) << reason;
  ASSERT_TRUE(disk.write(std::string("x\0y", 3), reason));
  ASSERT_TRUE(disk.close(reason));
  EXPECT_EQ(disk.size_of("a.part"), 3);
  EXPECT_FALSE(disk.open("a.part", true, reason));
  EXPECT_EQ(reason, "File exists");
  ASSERT_TRUE(disk.open("a.part", false, reason));
  ASSERT_TRUE(disk.write("z", reason));
  ASSERT_TRUE(disk.close(reason));
  ASSERT_TRUE(dir.write("a", "keep", reason));
  EXPECT_FALSE(disk.rename("a.part", "a", reason));
  EXPECT_EQ(content_of(dir.path() + "/a"), "keep");
  ASSERT_TRUE(disk.rename("a.part", "b", reason)) << reason;
  EXPECT_EQ(content_of(dir.path() + "/b"), std::string("x\0yz", 4));
  EXPECT_EQ(disk.size_of("a.part"), -1);
}

TEST(YappDisk, AFileToSendHasItsSizeStampAndBytes) {
  TempDir dir;
  std::string reason;
  ASSERT_TRUE(dir.write("out.bin", "0123456789", reason));
  YappDisk disk("");
  int64_t size = 0;
  std::string stamp;
  auto source = disk.open_source(dir.path() + "/out.bin", size, stamp, reason);
  ASSERT_NE(source, nullptr) << reason;
  EXPECT_EQ(size, 10);
  EXPECT_EQ(stamp.size(), 8u);
  std::string out;
  ASSERT_TRUE(source->read(7, 100, out, reason));
  EXPECT_EQ(out, "789");
  EXPECT_EQ(disk.open_source(dir.path(), size, stamp, reason), nullptr);  // a directory
  EXPECT_EQ(disk.open_source(dir.path() + "/none", size, stamp, reason), nullptr);
  EXPECT_EQ(reason, "No such file or directory");
}

TEST(YappDisk, AReceiverWritesOnlyIntoItsDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() + "/in");
  YappDisk disk(dir.path() + "/in");
  tnc::YappReceiver rx(disk, 0);
  rx.input(tnc::yapp_si() + tnc::yapp_header("../escape.txt", 2, "") + tnc::yapp_data("hi", true) + tnc::yapp_ef(), 0);
  EXPECT_EQ(content_of(dir.path() + "/in/escape.txt"), "hi");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/escape.txt"));
}

}  // namespace
