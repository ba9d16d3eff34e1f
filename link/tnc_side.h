// The TNC side of the port: what the program sends goes to it, the text it
// sends back comes from it. A command-mode TNC is a box of its own behind the
// line; the TNC of our own runs here, in front of a KISS modem, and must be
// served on time whatever the screen shows. Both are one interface, so that the
// port has no branch for either.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Platform;
struct Port;
struct Settings;

// What a piece of received text is: a link message of the TNC's own (it may
// ring, and the connect check reads it), or anything else, whose BEL is only
// a glyph: the TNC's replies and echo, the monitor, a peer's data.
enum class TncTextKind { LINK_MESSAGE, REPLY, MONITOR, DATA };

// Where a piece of received text belongs: its window (0: the command window,
// or the one window of a command-mode TNC; 1-9: a stream) and its kind.
struct TncTextTag {
  int window = 0;
  TncTextKind kind = TncTextKind::LINK_MESSAGE;
};

// A link that is up, for the exit's question.
struct TncLink {
  int window = 0;
  std::string peer;  // the far station's call, "N0BBB-3"
};

// A frame as it went to the air or came from it, for a capture: the KISS
// command byte and the AX.25 frame without FCS (a DLT 202 record's body).
struct TncFrame {
  int64_t ms = 0;  // the monotonic clock
  bool sent = false;
  std::string bytes;
};

// The text of our own TNC held back while the screen cannot take it: past the
// high-water mark its links say they are busy (RNR), below the low-water mark
// ready again (RR). Nothing is dropped; the marks bound what a peer sends.
constexpr size_t TNC_TEXT_QUEUE_SIZE = 16384;
constexpr size_t TNC_TEXT_HIGH_WATER = TNC_TEXT_QUEUE_SIZE * 9 / 10;
constexpr size_t TNC_TEXT_LOW_WATER = TNC_TEXT_QUEUE_SIZE / 2;

class TncSide {
 public:
  virtual ~TncSide() = default;
  // Takes as much of bytes, typed at window, as there is room for now, and
  // says how much; the rest waits for room.
  virtual size_t put(int window, std::string_view bytes) = 0;
  // Bytes put since the start, and of them those the TNC (or, through our own,
  // the far end of the link) has taken.
  virtual uint64_t put_total() const = 0;
  virtual uint64_t delivered() const = 0;
  // Bytes put that have not yet gone, the kernel's queue included.
  virtual unsigned waiting() = 0;
  // Enough waits that more text (keys) should wait too.
  virtual bool congested() = 0;
  // Forgets what was put and has not gone yet.
  virtual void discard_output() = 0;
  // Up to max bytes of received text, in order, all of one window and one kind
  // (said in tag); 0 when none waits.
  virtual size_t take_text(uint8_t* out, size_t max, TncTextTag& tag) = 0;
  // Received bytes held for the program (not yet taken by take_text).
  virtual size_t text_held() const = 0;
  // When serve() is next due (monotonic ms); -1: never by itself.
  virtual int64_t next_deadline() const = 0;
  // Readable when serve() has something to read; -1: none.
  virtual int wake_fd() const = 0;
  // Everything due by now: frames heard, timers, frames to send, text to hold.
  virtual void serve(int64_t now) = 0;
  // Another program has the terminal (on) or has given it back (off).
  virtual void hold(bool on) = 0;
  // At the end: no more text is taken in; what was taken is still handed out.
  virtual void end_receiving() = 0;
  // The links that are up; a command-mode TNC holds its own: none here.
  virtual std::vector<TncLink> links() const = 0;
  // Asks each link to end at once (DISC); links_down() once all have.
  virtual void disconnect_all(int64_t now) = 0;
  virtual bool links_down() const = 0;
  // The longest that ending every link may take, ms.
  virtual int64_t disconnect_bound_ms() const = 0;
  // Frames heard and sent since the last call, kept only once capture(true).
  virtual void capture(bool on) = 0;
  virtual std::vector<TncFrame> take_frames() = 0;
  // Of the bytes a discard took from delivered(), those a port on the network
  // had already handed to its connection: they may reach the TNC yet.
  virtual uint64_t in_doubt() const = 0;
  // From now on text comes by window and is typed at each (put's window):
  // the program shows a window per stream. Until then all is window 0.
  virtual void open_windows() = 0;
};

// The plain path: a command-mode TNC's bytes are the driver's.
std::unique_ptr<TncSide> make_command_mode_tnc(Platform& platform, Port& port);
// The TNC of our own, for TNC KISS.
std::unique_ptr<TncSide> make_own_tnc(Platform& platform, Port& port, const Settings& settings);
