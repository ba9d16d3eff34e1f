#include "link/command_mode_tnc.h"

#include "link/port.h"
#include "tests/support/program_test.h"

namespace {
using CommandModeTncTest = PortTest;

// The line's own TNC: bytes go to the driver, its text comes back tagged as
// its own (a BEL of it rings), and there is nothing here to serve or to end.
TEST_F(CommandModeTncTest, BytesAreTheDriversAndNothingIsServedHere) {
  TncSide& tnc = *port.tnc;
  EXPECT_EQ(dynamic_cast<CommandModeTnc*>(&tnc), &tnc);
  EXPECT_EQ(tnc.put(0, "MYCALL N0AAA\r"), 13u);
  EXPECT_EQ(sent_after(13), "MYCALL N0AAA\r");
  EXPECT_EQ(tnc.put_total(), 13u);

  device->deliver("cmd:\a");
  uint8_t buf[16];
  TncTextTag tag{5, TncTextKind::DATA};
  std::string got;
  ASSERT_TRUE(eventually([&] {
    got.append(reinterpret_cast<char*>(buf), tnc.take_text(buf, sizeof buf, tag));
    return got.size() >= 5;
  }));
  EXPECT_EQ(got, "cmd:\a");
  EXPECT_EQ(tag.window, 0);
  EXPECT_EQ(tag.kind, TncTextKind::LINK_MESSAGE);

  EXPECT_EQ(tnc.next_deadline(), -1);
  EXPECT_EQ(tnc.wake_fd(), -1) << "a wait elsewhere must not wake for the driver's text";
  EXPECT_TRUE(tnc.links().empty()) << "a hardware TNC holds its own links";
  EXPECT_EQ(comm.disconnect_links(), 0);
  device->deliver("more");
  ASSERT_TRUE(eventually([&] { return device->pending_input() == 0; }));
  tnc.serve(clock.now_ms());
  got.clear();
  ASSERT_TRUE(eventually([&] {
    got.append(reinterpret_cast<char*>(buf), tnc.take_text(buf, sizeof buf, tag));
    return got.size() >= 4;
  }));
  EXPECT_EQ(got, "more") << "serving takes nothing away from the text path";
}

// While another program has the terminal the TNC is held off by RTS.
TEST_F(CommandModeTncTest, HoldingDropsRtsAndReleasingRaisesIt) {
  EXPECT_TRUE(device->rts());
  comm.hold_tnc(true);
  EXPECT_FALSE(device->rts());
  comm.hold_tnc(false);
  EXPECT_TRUE(device->rts());
}

// A full transmit queue takes what it has room for; the rest waits.
TEST_F(CommandModeTncTest, AFullQueueTakesWhatItHasRoomFor) {
  device->set_output_drains(false);
  device->set_output_capacity(0);
  const std::string big(TX_QUEUE_SIZE + 100, 'x');
  const size_t taken = port.tnc->put(0, big);
  EXPECT_LT(taken, big.size());
  EXPECT_GT(taken, 0u);
  EXPECT_TRUE(port.tnc->congested());
}
}  // namespace
