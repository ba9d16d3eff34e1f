#include "session/key_intake.h"

#include "kit/keys.h"
#include "link/port.h"
#include "session/typing.h"
#include "tests/support/program_test.h"

namespace {
struct KeyIntakeTest : PortTest {
  void SetUp() override {
    PortTest::SetUp();
    typing_window.line_mode_key(0, true);
  }
  int beeps() const {
    int n = 0;
    for (auto& s : speaker.segments) n += s.hz == 500 && s.ms == 200;
    return n;
  }
};

// The terminal is read only when the loop says so; then a character goes to
// the typing window and a command key to its row (ALT-Z has none: a beep).
TEST_F(KeyIntakeTest, OnlyALookTakesTheTerminalsKeysAndEachGoesWhereItBelongs) {
  keyboard.type_text("k\r");
  keyboard.type(keys::ALT('Z'));
  EXPECT_FALSE(key_intake.handle_keys(false));
  EXPECT_EQ(keyboard.pending(), 3u);
  EXPECT_TRUE(key_intake.handle_keys(true));
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(sent_after(2), "k\r");
  EXPECT_EQ(beeps(), 1);
  EXPECT_FALSE(key_intake.keys_held());
}

// Behind a stalled send the keys are held, in order, and said to be.
TEST_F(KeyIntakeTest, KeysBehindAStalledSendAreHeld) {
  device->set_output_drains(false);
  device->set_output_capacity(0);
  for (int i = 0; i < 4097; ++i) comm.send_char('x');
  keyboard.type_text("z");
  EXPECT_FALSE(key_intake.handle_keys(true));
  EXPECT_TRUE(key_intake.keys_held());
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_FALSE(session.held_keys.empty());
}
}  // namespace
