#include "logging/adif.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "config/text_case.h"
#include "logging/qso_log.h"

namespace {
constexpr int CALL = 0, FREQ = 1, DATE = 2, TIME_ON = 3, TIME_OFF = 4, MODE = 5, POWER = 6, RST_RCVD = 7,
              RST_SENT = 8, QTH = 9, NAME = 10, QSL_INFO = 11, COMMENTS = 12;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int number(std::string_view s) {
  int v = -1;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

bool valid_date(int y, int m, int d) {
  if (y < 1930 || m < 1 || m > 12 || d < 1) return false;
  constexpr int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d > DAYS[m - 1]) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

std::string ymd(int y, int m, int d) {
  char s[16];
  snprintf(s, sizeof s, "%04d%02d%02d", y, m, d);
  return s;
}

// A decimal number of MHz ("14.230", "7"); nullopt for anything else.
std::optional<double> decimal(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return std::nullopt;
  int dots = 0;
  for (char c : s) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return std::nullopt;
  }
  if (dots > 1) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The power in watts: a number, "100W", "100 w".
std::optional<std::string> watts(std::string_view s) {
  if (!s.empty() && (s.back() == 'W' || s.back() == 'w')) s = trim(s.substr(0, s.size() - 1));
  if (!decimal(s)) return std::nullopt;
  return std::string(s);
}

struct Band {
  double low, high;
  std::string_view name;
};
constexpr Band BANDS[] = {
    {0.1357, 0.1378, "2190m"}, {0.472, 0.479, "630m"},      {0.501, 0.504, "560m"},
    {1.8, 2.0, "160m"},        {3.5, 4.0, "80m"},           {5.06, 5.45, "60m"},
    {7.0, 7.3, "40m"},         {10.1, 10.15, "30m"},        {14.0, 14.35, "20m"},
    {18.068, 18.168, "17m"},   {21.0, 21.45, "15m"},        {24.890, 24.99, "12m"},
    {28.0, 29.7, "10m"},       {40.0, 45.0, "8m"},          {50.0, 54.0, "6m"},
    {54.000001, 69.9, "5m"},   {70.0, 71.0, "4m"},          {144.0, 148.0, "2m"},
    {222.0, 225.0, "1.25m"},   {420.0, 450.0, "70cm"},      {902.0, 928.0, "33cm"},
    {1240.0, 1300.0, "23cm"},  {2300.0, 2450.0, "13cm"},    {3300.0, 3500.0, "9cm"},
    {5650.0, 5925.0, "6cm"},   {10000.0, 10500.0, "3cm"},   {24000.0, 24250.0, "1.25cm"},
    {47000.0, 47200.0, "6mm"}, {75500.0, 81000.0, "4mm"},   {119980.0, 123000.0, "2.5mm"},
    {134000.0, 149000.0, "2mm"}, {241000.0, 250000.0, "1mm"}, {300000.0, 7500000.0, "submm"},
};

constexpr std::string_view MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<std::vector<QsoRecord>> parse_qso_log(std::string_view text) {
  if (size_t z = text.find('\x1a'); z != std::string_view::npos) text = text.substr(0, z);
  auto next_line = [&text](std::string_view& line) {
    if (text.empty()) return false;
    size_t end = text.find('\n');
    line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return true;
  };
  std::string_view line;
  if (!next_line(line) || !is_qso_log_header(line)) return std::nullopt;
  std::vector<QsoRecord> records;
  QsoRecordReader reader;
  while (next_line(line))
    if (reader.line(line)) records.push_back(reader.record());
  if (reader.end()) records.push_back(reader.record());
  return records;
}

std::string_view adif_band(double mhz) {
  for (const Band& b : BANDS)
    if (mhz >= b.low && mhz <= b.high) return b.name;
  return {};
}

std::optional<std::string> adif_date(std::string_view text) {
  std::string_view s = trim(text);
  if (s.size() == 8 && all_digits(s)) {
    int y = number(s.substr(0, 4)), m = number(s.substr(4, 2)), d = number(s.substr(6, 2));
    if (valid_date(y, m, d)) return ymd(y, m, d);
    return std::nullopt;
  }
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && all_digits(s.substr(0, 4)) && all_digits(s.substr(5, 2)) &&
      all_digits(s.substr(8, 2))) {
    int y = number(s.substr(0, 4)), m = number(s.substr(5, 2)), d = number(s.substr(8, 2));
    if (valid_date(y, m, d)) return ymd(y, m, d);
    return std::nullopt;
  }
  // As the form's ALT-D writes it: day, month name, year.
  size_t a = s.find(' ');
  if (a == std::string_view::npos) return std::nullopt;
  std::string_view day = s.substr(0, a), rest = trim(s.substr(a + 1));
  size_t b = rest.find(' ');
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view month = rest.substr(0, b), year = trim(rest.substr(b + 1));
  if (day.size() > 2 || !all_digits(day) || year.size() != 4 || !all_digits(year) || month.size() != 3)
    return std::nullopt;
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (same_ignoring_case(month, MONTHS[i])) m = i + 1;
  int y = number(year), d = number(day);
  if (!valid_date(y, m, d)) return std::nullopt;
  return ymd(y, m, d);
}

std::optional<std::string> adif_time(std::string_view text) {
  std::string_view s = trim(text);
  std::string digits;
  if (s.size() == 8 && s[2] == ':' && s[5] == ':')
    digits = std::string(s.substr(0, 2)) + std::string(s.substr(3, 2)) + std::string(s.substr(6, 2));
  else if (s.size() == 5 && s[2] == ':')
    digits = std::string(s.substr(0, 2)) + std::string(s.substr(3, 2));
  else if (s.size() == 4 || s.size() == 6)
    digits = std::string(s);
  else
    return std::nullopt;
  if (!all_digits(digits)) return std::nullopt;
  int h = number(std::string_view(digits).substr(0, 2)), m = number(std::string_view(digits).substr(2, 2));
  int sec = digits.size() == 6 ? number(std::string_view(digits).substr(4, 2)) : 0;
  if (h > 23 || m > 59 || sec > 59) return std::nullopt;
  return digits;
}

std::string adif_field(std::string_view name, std::string_view value) {
  std::string f = "<";
  f += name;
  f += ':';
  f += std::to_string(value.size());
  f += '>';
  f += value;
  return f;
}

namespace {
// ADIF 3's Mode enumeration: each MODE that may be exported, and the SUBMODE
// values it is the parent of (the modes ADIF keeps for import only are among
// them: PSK31 goes out as PSK with SUBMODE PSK31). Modes added after the
// ADIF_VER this file declares are left out.
struct ModeFamily {
  std::string_view mode;
  std::string_view submodes;  // comma-separated
};
constexpr ModeFamily ADIF_MODES[] = {
    {"AM", ""}, {"ARDOP", ""}, {"ATV", ""}, {"CHIP", "CHIP64,CHIP128"}, {"CLO", ""}, {"CONTESTI", ""},
    {"CW", "PCW"}, {"DIGITALVOICE", "C4FM,DMR,DSTAR,FREEDV"},
    {"DOMINO", "DOM-M,DOM4,DOM5,DOM8,DOM11,DOM16,DOM22,DOM44,DOM88,DOMINOEX,DOMINOF"}, {"FAX", ""}, {"FM", ""},
    {"FSK441", ""}, {"FT8", ""},
    {"HELL", "FMHELL,FSKH105,FSKH245,FSKHELL,HELL80,HELLX5,HELLX9,HFSK,PSKHELL,SLOWHELL"},
    {"ISCAT", "ISCAT-A,ISCAT-B"}, {"JT4", "JT4A,JT4B,JT4C,JT4D,JT4E,JT4F,JT4G"}, {"JT44", ""},
    {"JT65", "JT65A,JT65B,JT65B2,JT65C,JT65C2"}, {"JT6M", ""},
    {"JT9", "JT9-1,JT9-2,JT9-5,JT9-10,JT9-30,JT9A,JT9B,JT9C,JT9D,JT9E,JT9E FAST,JT9F,JT9F FAST,JT9G,JT9G FAST,JT9H,"
            "JT9H FAST"},
    {"MFSK", "FSQCALL,FST4,FST4W,FT4,JS8,JTMS,MFSK4,MFSK8,MFSK11,MFSK16,MFSK22,MFSK31,MFSK32,MFSK64,MFSK64L,MFSK128,"
             "MFSK128L,Q65"},
    {"MSK144", ""}, {"MT63", ""},
    {"OLIVIA", "OLIVIA 4/125,OLIVIA 4/250,OLIVIA 8/250,OLIVIA 8/500,OLIVIA 16/500,OLIVIA 16/1000,OLIVIA 32/1000"},
    {"OPERA", "OPERA-BEACON,OPERA-QSO"}, {"PAC", "PAC2,PAC3,PAC4"}, {"PAX", "PAX2"}, {"PKT", ""},
    {"PSK", "8PSK125,8PSK125F,8PSK125FL,8PSK250,8PSK250F,8PSK250FL,8PSK500,8PSK500F,8PSK1000,8PSK1000F,8PSK1200F,"
            "FSK31,PSK10,PSK31,PSK63,PSK63F,PSK63RC4,PSK63RC5,PSK63RC10,PSK63RC20,PSK63RC32,PSK125,PSK125C12,PSK125R,"
            "PSK125RC10,PSK125RC12,PSK125RC16,PSK125RC4,PSK125RC5,PSK250,PSK250C6,PSK250R,PSK250RC2,PSK250RC3,"
            "PSK250RC5,PSK250RC6,PSK250RC7,PSK500,PSK500C2,PSK500C4,PSK500R,PSK500RC2,PSK500RC3,PSK500RC4,PSK800C2,"
            "PSK800RC2,PSK1000,PSK1000C2,PSK1000R,PSK1000RC2,PSKAM10,PSKAM31,PSKAM50,PSKFEC31,QPSK31,QPSK63,QPSK125,"
            "QPSK250,QPSK500,SIM31"},
    {"PSK2K", ""}, {"Q15", ""}, {"QRA64", "QRA64A,QRA64B,QRA64C,QRA64D,QRA64E"}, {"ROS", "ROS-EME,ROS-HF,ROS-MF"},
    {"RTTY", "ASCI"}, {"RTTYM", ""}, {"SSB", "LSB,USB"}, {"SSTV", ""}, {"T10", ""},
    {"THOR", "THOR-M,THOR4,THOR5,THOR8,THOR11,THOR16,THOR22,THOR25X4,THOR50X1,THOR50X2,THOR100"},
    {"THRB", "THRBX,THRBX1,THRBX2,THRBX4,THROB1,THROB2,THROB4"}, {"TOR", "AMTORFEC,GTOR,NAVTEX,SITORB"}, {"V4", ""},
    {"VOI", ""}, {"WINMOR", ""}, {"WSPR", ""},
};

// What operators write for a mode that ADIF names otherwise.
struct ModeAlias {
  std::string_view written, mode, submode;
};
constexpr ModeAlias MODE_ALIASES[] = {
    {"PACKET", "PKT", ""}, {"AX25", "PKT", ""},          {"AX.25", "PKT", ""},
    {"BPSK31", "PSK", "PSK31"}, {"BPSK63", "PSK", "PSK63"}, {"D-STAR", "DIGITALVOICE", "DSTAR"},
};
}  // namespace

std::optional<AdifMode> adif_mode(std::string_view text) {
  // Case and runs of blanks do not matter: "usb", "Olivia  8/250".
  std::string key;
  for (char c : trim(text)) {
    if (c == ' ' || c == '\t') {
      if (!key.empty() && key.back() != ' ') key += ' ';
      continue;
    }
    key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (key.empty()) return std::nullopt;
  for (const ModeAlias& a : MODE_ALIASES)
    if (key == a.written) return AdifMode{std::string(a.mode), std::string(a.submode)};
  for (const ModeFamily& f : ADIF_MODES)
    if (key == f.mode) return AdifMode{key, ""};
  for (const ModeFamily& f : ADIF_MODES) {
    for (std::string_view rest = f.submodes; !rest.empty();) {
      const size_t comma = rest.find(',');
      if (rest.substr(0, comma) == key) return AdifMode{std::string(f.mode), key};
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return std::nullopt;
}

namespace {
void add(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out += adif_field(name, value);
  out += '\n';
}

// A text the ADIF field could not take goes into COMMENT under its label.
void keep(std::string& comment, std::string_view label, std::string_view text) {
  if (!comment.empty()) comment += "; ";
  comment += label;
  comment += text;
}

std::string record_text(const QsoRecord& r) {
  std::string out, comment(trim(r.field[COMMENTS]));
  add(out, "CALL", trim(r.field[CALL]));
  std::string_view freq = trim(r.field[FREQ]);
  if (auto mhz = decimal(freq)) {
    add(out, "FREQ", freq);
    add(out, "BAND", adif_band(*mhz));
  } else if (!freq.empty()) {
    keep(comment, "Frequency: ", freq);
  }
  if (auto d = adif_date(r.field[DATE]))
    add(out, "QSO_DATE", *d);
  else if (!trim(r.field[DATE]).empty())
    keep(comment, "Date: ", trim(r.field[DATE]));
  if (auto t = adif_time(r.field[TIME_ON]))
    add(out, "TIME_ON", *t);
  else if (!trim(r.field[TIME_ON]).empty())
    keep(comment, "Time on: ", trim(r.field[TIME_ON]));
  if (auto t = adif_time(r.field[TIME_OFF]))
    add(out, "TIME_OFF", *t);
  else if (!trim(r.field[TIME_OFF]).empty())
    keep(comment, "Time off: ", trim(r.field[TIME_OFF]));
  // A mode ADIF does not know would be refused or misfiled: kept in COMMENT.
  if (auto m = adif_mode(r.field[MODE])) {
    add(out, "MODE", m->mode);
    add(out, "SUBMODE", m->submode);
  } else if (!trim(r.field[MODE]).empty()) {
    keep(comment, "Mode: ", trim(r.field[MODE]));
  }
  if (auto w = watts(trim(r.field[POWER])))
    add(out, "TX_PWR", *w);
  else if (!trim(r.field[POWER]).empty())
    keep(comment, "Power: ", trim(r.field[POWER]));
  add(out, "RST_RCVD", trim(r.field[RST_RCVD]));
  add(out, "RST_SENT", trim(r.field[RST_SENT]));
  add(out, "QTH", trim(r.field[QTH]));
  add(out, "NAME", trim(r.field[NAME]));
  add(out, "QSL_VIA", trim(r.field[QSL_INFO]));
  for (const std::string& line : r.other_lines) keep(comment, "", line);
  add(out, "COMMENT", comment);
  out += "<EOR>\n\n";
  return out;
}
}  // namespace

std::string adif_header(std::string_view version, std::string_view created) {
  std::string out = "Pelmor QSO log, exported as ADIF\n";
  add(out, "ADIF_VER", "3.1.4");
  add(out, "PROGRAMID", "Pelmor");
  add(out, "PROGRAMVERSION", version);
  add(out, "CREATED_TIMESTAMP", created);
  out += "<EOH>\n\n";
  return out;
}

std::string adif_record(const QsoRecord& record) { return record_text(record); }

std::string adif_text(const std::vector<QsoRecord>& records, std::string_view version, std::string_view created) {
  std::string out = adif_header(version, created);
  for (const QsoRecord& r : records) out += adif_record(r);
  return out;
}
