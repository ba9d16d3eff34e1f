// The telnet codec over any bytes from a server, in pieces of any size.
// Beyond surviving it: the text is the same however the stream is cut, never
// longer than the stream, and anything escaped reads back as itself.
#include <algorithm>
#include <cstdint>
#include <string>

#include "link/telnet_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte sets the size of the pieces.
  const size_t piece = data[0] % 17 + 1;
  const uint8_t* stream = data + 1;
  const size_t n = size - 1;

  TelnetCodec whole, cut;
  whole.greeting();
  cut.greeting();
  std::string text_whole, reply_whole, text_cut, reply_cut;
  whole.receive(stream, n, text_whole, reply_whole);
  for (size_t at = 0; at < n; at += piece) cut.receive(stream + at, std::min(piece, n - at), text_cut, reply_cut);
  if (text_whole != text_cut || reply_whole != reply_cut) __builtin_trap();
  if (text_whole.size() > n) __builtin_trap();
  if (whole.modem_state() != cut.modem_state() || whole.com_port_agreed() != cut.com_port_agreed()) __builtin_trap();

  // Before the driver runs, commands are taken up to the first text; the
  // rest, read on as the driver would, gives the same text.
  TelnetCodec early;
  std::string text_early, reply_early;
  size_t took = early.receive(stream, n, text_early, reply_early, true);
  if (took > n || !text_early.empty()) __builtin_trap();
  early.receive(stream + took, n - took, text_early, reply_early);
  if (text_early != text_whole) __builtin_trap();

  std::string escaped, back, ignored;
  TelnetCodec::escape(stream, n, escaped);
  TelnetCodec reader;
  reader.receive(reinterpret_cast<const uint8_t*>(escaped.data()), escaped.size(), back, ignored);
  if (back != std::string(reinterpret_cast<const char*>(stream), n) || !ignored.empty()) __builtin_trap();
  return 0;
}
