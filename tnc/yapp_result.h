// How one file of a YAPP exchange ended, for the screen and the session log.
#pragma once
#include <cstdint>
#include <string>

namespace tnc {

enum class YappEnd {
  Complete,        // every byte of the header's size, acknowledged
  Refused,         // not ready: the far end's NR, or ours
  CancelledHere,   // the operator cancelled
  CancelledThere,  // the far end sent CN
  Failed,          // a timeout, a packet out of turn, a file that failed
  LinkLost,        // the link went down under it
};

struct YappResult {
  YappEnd end = YappEnd::Failed;
  bool sending = false;
  std::string name;     // the file's name: as kept on disk when receiving
  int64_t size = -1;    // the header's size; -1 before a header
  int64_t bytes = 0;    // of the file, a resumed part included
  int64_t resumed_from = 0;
  bool checksum = false;  // YAPP-C
  std::string reason;   // why it did not complete; the far end's words where it gave some
};

// "sent NAME (N bytes)", "received NAME (N bytes)", or what became of it:
// "NAME.part kept: 500 of 1000 bytes received (cancelled)".
std::string yapp_result_text(const YappResult& result);

}  // namespace tnc
