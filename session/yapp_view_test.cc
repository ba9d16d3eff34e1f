#include "session/yapp_view.h"

#include <gtest/gtest.h>

#include "tests/support/fake_yapp_folder.h"
#include "tnc/yapp_transfer.h"

namespace {

tnc::Ax25Address call(const char* text) {
  tnc::Ax25Address a;
  std::string reason;
  tnc::ax25_parse_address(text, &a, &reason);
  return a;
}

TEST(YappPopup, NameBytesBarRateAndHint) {
  tnc::YappTransfer t(1, call("N0BBB"), std::make_unique<FakeYappSource>(std::string(1000, 'x')), "f.bin", 1000, "",
                      128, 0);
  t.input(tnc::yapp_ack(tnc::YappKind::RR) + tnc::yapp_ack(tnc::YappKind::RF), 0);
  t.take_output(300, false, 0);  // SI, HD and two packets of 126
  ASSERT_EQ(t.bytes(), 252);
  YappPopupText p = yapp_popup_text(t, 2000, 0, 0, false, 22);
  EXPECT_EQ(p.title, "Sending f.bin to N0BBB");
  EXPECT_EQ(p.bytes, "252 of 1000 bytes");
  EXPECT_EQ(p.bar, "[#####---------------]");  // a quarter of 20
  EXPECT_EQ(p.rate, "126 bytes/s");
  EXPECT_EQ(p.hint, "ESC to cancel");
  // A resumed part does not count for the rate; the title is cut to the width.
  p = yapp_popup_text(t, 2000, 0, 252, true, 10);
  EXPECT_EQ(p.rate, "");
  EXPECT_EQ(p.title, "Sending f.");
  EXPECT_EQ(p.hint, "Cancelling: waiting for the far end");

  FakeYappFolder folder;
  tnc::YappTransfer r(2, call("N0AAA"), folder, 0);
  r.input(tnc::yapp_si(), 0);
  p = yapp_popup_text(r, 500, 0, 0, false, 40);
  EXPECT_EQ(p.title, "Receiving a file from N0AAA");
  EXPECT_EQ(p.bytes, "waiting for the header");
  r.input(tnc::yapp_header("in/x.txt", 0, ""), 0);
  p = yapp_popup_text(r, 500, 0, 0, false, 12);
  EXPECT_EQ(p.title, "Receiving x.");
  EXPECT_EQ(p.bar, "[##########]");  // nothing to wait for
}

}  // namespace
