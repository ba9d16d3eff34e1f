#include "tnc/yapp_result.h"

namespace tnc {

std::string yapp_result_text(const YappResult& r) {
  std::string bytes = std::to_string(r.bytes);
  if (r.end == YappEnd::Complete) {
    return std::string(r.sending ? "sent " : "received ") + r.name + " (" + bytes + (r.bytes == 1 ? " byte)" : " bytes)");
  }
  std::string why = r.reason.empty() ? std::string() : " (" + r.reason + ")";
  if (r.size < 0) return std::string(r.sending ? "sending " : "receiving ") + "ended before a file" + why;
  std::string of = bytes + " of " + std::to_string(r.size) + " bytes";
  if (r.sending) return "sending " + r.name + " stopped after " + of + why;
  if (r.end == YappEnd::Refused) return "did not receive " + r.name + why;
  return r.name + " kept: " + of + " received" + why;
}

}  // namespace tnc
