// Function-key screens driven by a script: each step runs when the program
// waits for a key with none left.
#pragma once
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "config/fkey_table.h"
#include "kit/keys.h"
#include "tests/support/program_test.h"

struct FkeyScreenTest : ProgramTest {
  // Each step runs when the program waits for a key with none left: it looks
  // at the screen and types the next keys. Past the last step ESC is typed,
  // so that a program that waits for more than the test expects still ends.
  std::deque<std::function<void()>> steps;
  int extra_escapes = 0;

  void SetUp() override {
    ProgramTest::SetUp();
    fkey_table = FkeyTable{};
    clock.on_wait = [this](int64_t) {
      if (keyboard.pending()) return;
      if (steps.empty()) {
        ++extra_escapes;
        keyboard.type(keys::ESC);
        return;
      }
      auto step = std::move(steps.front());
      steps.pop_front();
      step();
    };
  }
  void TearDown() override {
    EXPECT_TRUE(steps.empty()) << steps.size() << " steps never ran";
    clock.on_wait = nullptr;
    fkey_table = FkeyTable{};
    ProgramTest::TearDown();
  }
  void then(std::function<void()> step) { steps.push_back(std::move(step)); }
  void then_type(std::initializer_list<int> keys) {
    std::vector<int> k(keys);
    then([this, k] {
      for (int key : k) keyboard.type(key);
    });
  }
  // The editor's field of key n (1-10): inside row 2n - 1 is screen row 2n.
  std::string field(int n) const { return fake_screen.row_text(2 * n).substr(1, 77); }
  std::string shaded(std::string_view text) const {
    return std::string(text) + std::string(77 - text.size(), '\xB1');
  }
  int cursor_row() const { return fake_screen.cursor_row(fake_screen.cursor_window()); }
};
