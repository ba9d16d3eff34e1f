// Commands on the link itself: the comm parameters dialog (ALT-P) and the TNC
// clock (ALT-Y).
#pragma once
#include <string>
#include <string_view>

#include "platform/serial.h"

// Asks for a new port and speed; applies them, or goes back to the old ones
// when they cannot be used, and redraws the port row.
void comm_parms_dialog();
// "dayt YYMMDDHHMMSS" from the local clock, and a carriage return, to the TNC.
void send_daytime();
// The dialog's last text row: how the flow is controlled, going on from
// "Flow control is", as wide as the rows above it; device is the port's.
const char* flow_dialog_row(FlowControl flow, std::string_view device);
// The daytime command for a time of day.
std::string daytime_command(int year, int month, int day, int hour, int minute, int second);
