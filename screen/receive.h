// Text from the TNC: shown, kept in the line store, logged; connect detection.
// Also the echo of what the operator sent.
#pragma once
#include <cstdint>
#include <string_view>

constexpr int RECEIVE_LINE_CHARS = 80;

struct ReceiveState {
  int column = 0;    // characters since the last CR, counting stops at 80
  bool bell = false; // a BEL arrived since the last CR
  char line[RECEIVE_LINE_CHARS + 1] = "";
};

extern ReceiveState receive_state;

void receive_char(int c);
void show_tnc_char(int n, uint8_t c);
void show_local_text(std::string_view text);
void store_char(int n, uint8_t c);
void check_connect(const char* line);
void connect_popup(std::string_view call);
// Appends c to the NUL-terminated s of the given capacity (bytes, terminator included).
void append_char(char* s, size_t capacity, char c);
