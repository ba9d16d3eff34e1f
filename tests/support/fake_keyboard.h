// Keys typed by a test.
#pragma once
#include <deque>
#include <functional>
#include <initializer_list>

#include "kit/keyboard.h"

class FakeKeyboard : public Keyboard {
 public:
  bool key_waiting() override { return !keys_.empty(); }
  int take_key() override {
    if (keys_.empty()) return -1;
    int k = keys_.front();
    keys_.pop_front();
    if (on_take) on_take(k);
    return k;
  }
  bool key_ready() const override { return !keys_.empty(); }
  int fd() const override { return -1; }
  int pending_timeout_ms() const override { return -1; }

  void suspend() override { suspended = true; }
  void resume() override { suspended = false; }

  void type(int key) { keys_.push_back(key); }
  void type(std::initializer_list<int> keys) { keys_.insert(keys_.end(), keys); }
  void type_text(const char* text) {
    while (*text) keys_.push_back(static_cast<unsigned char>(*text++));
  }
  size_t pending() const { return keys_.size(); }
  bool input_ended() const override { return ended; }
  bool ended = false;  // the terminal's input has ended
  // Called with each key as the program takes it: what a test sees at every
  // key read.
  std::function<void(int key)> on_take;
  bool suspended = false;

 private:
  std::deque<int> keys_;
};
