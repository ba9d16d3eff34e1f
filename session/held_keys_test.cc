#include "session/held_keys.h"

#include "kit/keys.h"
#include "tests/support/program_test.h"

namespace {
using HeldKeysTest = ProgramTest;

// Keys behind a stalled send are held in order up to the bound and refused
// past it; ESC and ALT-X are never held, whatever stands before them.
TEST_F(HeldKeysTest, KeysAreHeldInOrderRefusedPastTheBoundAndEscAndAltXComeThrough) {
  HeldKeys held(platform);
  keyboard.type_text("ab");
  EXPECT_EQ(held.take(), HeldKeys::Stop::NONE);
  for (size_t i = 0; i < HeldKeys::MAX_KEYS; ++i) keyboard.type('x');
  keyboard.type(keys::ESC);
  keyboard.type('z');
  EXPECT_EQ(held.take(), HeldKeys::Stop::ESC);
  EXPECT_EQ(held.take_refused(), 2u);
  EXPECT_EQ(held.take_refused(), 0u);
  EXPECT_EQ(held.next(), 'a');
  EXPECT_EQ(held.next(), 'b');
  EXPECT_EQ(held.clear(), HeldKeys::MAX_KEYS - 2);
  EXPECT_EQ(held.next(), -1);
  EXPECT_EQ(held.take(), HeldKeys::Stop::NONE);
  EXPECT_EQ(held.next(), 'z') << "the key after ESC is held";

  keyboard.type('q');
  keyboard.type(keys::EXTENDED + 0x2D);  // ALT-X
  EXPECT_EQ(held.take(), HeldKeys::Stop::EXIT);
  EXPECT_EQ(held.next(), 'q');
  held.note_stop(HeldKeys::Stop::ESC);
  EXPECT_EQ(held.take_stop(), HeldKeys::Stop::ESC);
  EXPECT_EQ(held.take_stop(), HeldKeys::Stop::NONE);
}
}  // namespace
