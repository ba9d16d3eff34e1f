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
}  // namespace
