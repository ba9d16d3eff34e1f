// One YAPP exchange on one stream of the station: our file going out, or the
// far end's coming in, started by its SI. It owns the end of the protocol
// that runs it and the file behind it; the station hands it the stream's data
// and gives what it sends to the link, a window ahead.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/ax25_frame.h"
#include "tnc/yapp_files.h"
#include "tnc/yapp_receiver.h"
#include "tnc/yapp_sender.h"

namespace tnc {

// Whether an I frame's data is a YAPP sender's first packet, SI.
bool yapp_starts(std::string_view data);

// Where the station's YAPP exchanges read and write: the receiving directory,
// and the file to send opened by name.
class YappFiles : public YappFolder {
 public:
  // The file at path (as the operator typed it) for sending: its size and its
  // date and time as the header carries them; nullptr with the reason.
  virtual std::unique_ptr<YappSource> open_source(const std::string& path, int64_t& size, std::string& stamp,
                                                  std::string& reason) = 0;
};

// How an exchange ended, and with whom.
struct YappFinished {
  int stream = 0;
  Ax25Address peer;
  YappResult result;
};

class YappTransfer {
 public:
  // Sends name (the header's) from source.
  YappTransfer(int stream, const Ax25Address& peer, std::unique_ptr<YappSource> source, std::string name,
               int64_t size, std::string stamp, size_t paclen, int64_t now);
  // Receives into folder.
  YappTransfer(int stream, const Ax25Address& peer, YappFolder& folder, int64_t now);

  int stream() const { return stream_; }
  const Ax25Address& peer() const { return peer_; }
  bool sending() const { return sender_.has_value(); }
  void input(std::string_view bytes, int64_t now);
  // What goes to the link, data packets while they fit in room bytes; held
  // tells that the link still has bytes the far end has not acknowledged.
  std::string take_output(size_t room, bool held, int64_t now);
  void cancel(int64_t now);
  void link_lost(int64_t now);
  int64_t deadline() const;
  void serve_timers(int64_t now);
  bool done() const;
  // The file under way: the header's name (as it is kept, receiving), its size
  // (-1 before the header) and the bytes so far.
  std::string name() const;
  int64_t size() const;
  int64_t bytes() const;
  // Files that ended since the last call.
  std::vector<YappResult> take_results();

 private:
  int stream_;
  Ax25Address peer_;
  std::unique_ptr<YappSource> source_;
  std::optional<YappSender> sender_;
  std::optional<YappReceiver> receiver_;
  size_t results_taken_ = 0;
};

}  // namespace tnc
