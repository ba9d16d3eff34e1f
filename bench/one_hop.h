// The one-hop ceiling: the least a receiver can do is read every byte of the
// serial line once and throw it away. The bench binary itself is that
// receiver when started with ONE_HOP_SINK, so that the ceiling pays for the
// same pty hop and no more: no shell, no second pipe, no output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The option that makes the bench binary the sink.
inline constexpr std::string_view ONE_HOP_SINK = "--one-hop-sink";
// The same sink through Pelmor's own serial driver: its thread waits on the
// line and reads it into the receive queue, and the sink, woken as the main
// loop is, takes each batch and throws it away. Against the plain loop it
// shows what the hand-over between two threads costs on this machine, which
// any receiver that reads on one thread and draws on another pays.
inline constexpr std::string_view ONE_HOP_THREADED_SINK = "--one-hop-threaded-sink";

// argv of the sink: this binary, the option, "DEVICE" (for the caller to
// replace with the serial line's path), then the bytes of each round.
std::vector<std::string> one_hop_argv(const std::vector<uint64_t>& round_bytes, bool threaded = false);

// The sink's main, given what follows the option: reads the device in a plain
// read() loop, writes "SINK DONE k." to its terminal once round k's bytes are
// in, and reads on until the line closes. 1 when the device will not open.
int one_hop_sink(int argc, char** argv);
// The threaded sink's main, with the same arguments and output.
int one_hop_threaded_sink(int argc, char** argv);

}  // namespace bench
