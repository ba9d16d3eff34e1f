// The QSO log as ADIF 3, for the logbook programs operators use: the records
// read back from the log's text, and written as ADIF fields.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/qso_fields.h"
#include "logging/qso_log_reader.h"

// The records of a QSO log's text (the file's bytes: CR LF or LF, Ctrl-Z ends
// it), as QsoRecordReader gathers them; nullopt when the text does not begin
// with the QSO log header.
std::optional<std::vector<QsoRecord>> parse_qso_log(std::string_view text);

// The band a frequency in MHz lies in ("20m"), empty when none.
std::string_view adif_band(double mhz);
// "05 Mar 1993", "1993-03-05" or "19930305" as YYYYMMDD; nullopt otherwise.
std::optional<std::string> adif_date(std::string_view text);
// "14:03:59", "14:03", "140359" or "1403" as HHMMSS or HHMM; nullopt otherwise.
std::optional<std::string> adif_time(std::string_view text);
// A mode as ADIF 3's enumeration has it: MODE, and SUBMODE where ADIF wants
// one (empty otherwise).
struct AdifMode {
  std::string mode;
  std::string submode;
};
// The form's mode text ("packet", "USB", "PSK31", "FT8") as ADIF's MODE and
// SUBMODE, case and blanks aside; nullopt for a mode ADIF does not know.
std::optional<AdifMode> adif_mode(std::string_view text);
// One field as <NAME:length>value, the length in bytes.
std::string adif_field(std::string_view name, std::string_view value);

// The ADIF header: the program, its version, and created, the UTC time of the
// export as YYYYMMDD HHMMSS; ended by <EOH> and an empty line.
std::string adif_header(std::string_view version, std::string_view created);
// One record's ADIF fields, ended by <EOR> and an empty line.
std::string adif_record(const QsoRecord& record);
// The whole ADIF text: the header, then each record.
std::string adif_text(const std::vector<QsoRecord>& records, std::string_view version, std::string_view created);
