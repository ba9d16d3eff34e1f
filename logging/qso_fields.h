// The thirteen fields of a contact, in the one order the form, the QsoEntry
// and the log record share.
#pragma once
#include <cstddef>
#include <string_view>

constexpr int QSO_FIELD_COUNT = 13;

// The thirteen texts of a contact being logged.
struct QsoEntry {
  char callsign[21];
  char frequency[21];
  char date[21];
  char time_on[11];
  char time_off[11];
  char mode[11];
  char power[11];
  char rpt_rcvd[11];
  char rpt_sent[11];
  char qth[61];
  char name[61];
  char qsl_info[61];
  char comments[61];
};

struct QsoField {
  int width;                    // characters the text holds
  int row, col;                 // on the form, inside its frame
  std::string_view log_prefix;  // the record line before the text
};

constexpr QsoField QSO_FIELDS[QSO_FIELD_COUNT] = {
    {20, 2, 17, "Callsign: "}, {20, 2, 40, "Frequency: "}, {20, 4, 16, "Date: "},
    {10, 4, 39, "Time_on: "},  {10, 4, 52, "Time_off: "},  {10, 6, 13, "Mode: "},
    {10, 6, 26, "Power: "},    {10, 6, 40, "RPT RCVD: "},  {10, 6, 54, "RPT SENT: "},
    {60, 8, 9, "QTH: "},       {60, 10, 9, "Name: "},      {60, 12, 9, "QSL Info: "},
    {60, 14, 9, "Comments: "},
};

// Field i's text in entry (i in 0-12), NUL-terminated, width + 1 bytes.
char* qso_text(QsoEntry& entry, int i);
const char* qso_text(const QsoEntry& entry, int i);
