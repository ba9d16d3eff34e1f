// A heard frame as one monitor line: "SRC>DST,DIGI*,DIGI <type>: text", the
// type left out for UI frames; the text as received, its line ends made CR LF.
#pragma once
#include <string>

#include "tnc/ax25_frame.h"

namespace tnc {

// The line, ended by CR LF.
std::string monitor_line(const Ax25Frame& frame);

}  // namespace tnc
