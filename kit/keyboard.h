// Terminal input decoded into key codes (keys.h).
#pragma once

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Non-blocking: reads whatever the terminal has sent and reports whether a whole
  // key is ready. A lone ESC becomes a key only after a short delay, so that an
  // ALT letter (ESC then the letter) is still one key.
  virtual bool key_waiting() = 0;
  // The next key code, or -1 when none is ready. Never blocks; reads the
  // terminal only when no key read before is still waiting.
  virtual int take_key() = 0;
  // False only when no key that was read is waiting: it reads nothing, so it
  // costs nothing to ask.
  virtual bool key_ready() const { return true; }
  // Descriptor to poll for new input, or -1.
  virtual int fd() const = 0;
  // Milliseconds until a pending partial sequence should be resolved, or -1.
  virtual int pending_timeout_ms() const = 0;
  // True once the input has ended for good: no key can come any more.
  virtual bool input_ended() const { return false; }
  // Gives the terminal back in the modes it had before, for a child program;
  // resume() puts the key modes back.
  virtual void suspend() {}
  virtual void resume() {}
};

// Where a widget takes its keys from: its caller's wait, which serves
// meanwhile whatever must go on (the program's keeps the clock running).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key and returns its code.
  virtual int next_key() = 0;
};
