#include "logging/adif.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "logging/adif_export.h"

namespace {
TEST(AdifField, LengthIsInBytes) {
  EXPECT_EQ(adif_field("CALL", "XX0XX"), "<CALL:5>XX0XX");
  EXPECT_EQ(adif_field("NAME", "J\xc3\xb6rg"), "<NAME:5>J\xc3\xb6rg");
  EXPECT_EQ(adif_field("COMMENT", ""), "<COMMENT:0>");
}

TEST(AdifDate, TheFormsTextsAndTheCommonOnes) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: does not parse
  } cases[] = {
      {"05 Mar 1993", "19930305"}, {"5 mar 1993", "19930305"},  {" 22 Dec 2026 ", "20261222"},
      {"1993-03-05", "19930305"},  {"19930305", "19930305"},    {"29 Feb 2024", "20240229"},
      {"29 Feb 2023", nullptr},    {"31 Apr 1993", nullptr},    {"05 Mrz 1993", nullptr},
      {"yesterday", nullptr},      {"1993-13-01", nullptr},     {"", nullptr},
      {"05 Mar 93", nullptr},
  };
  for (const Case& c : cases) {
    auto got = adif_date(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.want) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text << " gave " << *got;
    }
  }
}

TEST(AdifTime, HoursMinutesAndSeconds) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"14:03:59", "140359"}, {"14:03", "1403"}, {"1403", "1403"}, {"140359", "140359"},
      {"24:00", nullptr},     {"12:60", nullptr}, {"noon", nullptr}, {"1:03", nullptr},
  };
  for (const Case& c : cases) {
    auto got = adif_time(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, c.want) << c.text;
    } else {
      EXPECT_FALSE(got) << c.text;
    }
  }
}

TEST(AdifBand, EdgesCountAndGapsGiveNone) {
  EXPECT_EQ(adif_band(14.230), "20m");
  EXPECT_EQ(adif_band(14.0), "20m");
  EXPECT_EQ(adif_band(14.35), "20m");
  EXPECT_EQ(adif_band(144.8), "2m");
  EXPECT_EQ(adif_band(3.5), "80m");
  EXPECT_EQ(adif_band(12.0), "");
}

TEST(ParseQsoLog, RecordsBetweenEmptyLinesCrLfOrNot) {
  auto recs = parse_qso_log(
      "*** Pelmor QSO LOG ***\r\nCallsign: XX0XX\r\nFrequency: 14.230\r\nDate: 05 Mar 1993\r\nMode: SSB\r\n\r\n\r\n"
      "Callsign: XX0XY\nDate: 05 Mar 1993\nstray line\n\n\n\x1a" "Callsign: GONE\n");
  ASSERT_TRUE(recs);
  ASSERT_EQ(recs->size(), 2u);
  EXPECT_EQ((*recs)[0].field[0], "XX0XX");
  EXPECT_EQ((*recs)[0].field[1], "14.230");
  EXPECT_EQ((*recs)[0].field[2], "05 Mar 1993");
  EXPECT_EQ((*recs)[0].field[5], "SSB");
  EXPECT_EQ((*recs)[1].field[0], "XX0XY");
  EXPECT_EQ((*recs)[1].other_lines, std::vector<std::string>{"stray line"});
}

TEST(ParseQsoLog, RefusesATextWithoutTheHeader) {
  EXPECT_FALSE(parse_qso_log("Callsign: XX0XX\n"));
  EXPECT_FALSE(parse_qso_log(""));
  auto empty = parse_qso_log("*** Pelmor QSO LOG *** and more\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// ADIF 3's Mode enumeration, as its table lists them: every MODE that may be
// exported, and for each parent some of its SUBMODE values, the import-only
// modes among them.
TEST(AdifMode, FollowsTheModeEnumeration) {
  const char* const modes[] = {"AM",     "ARDOP", "ATV",  "CHIP",   "CLO",  "CONTESTI", "CW",    "DIGITALVOICE",
                               "DOMINO", "FAX",   "FM",   "FSK441", "FT8",  "HELL",     "ISCAT", "JT4",
                               "JT44",   "JT65",  "JT6M", "JT9",    "MFSK", "MSK144",   "MT63",  "OLIVIA",
                               "OPERA",  "PAC",   "PAX",  "PKT",    "PSK",  "PSK2K",    "Q15",   "QRA64",
                               "ROS",    "RTTY",  "RTTYM", "SSB",   "SSTV", "T10",      "THOR",  "THRB",
                               "TOR",    "V4",    "VOI",  "WINMOR", "WSPR"};
  for (const char* mode : modes) {
    auto m = adif_mode(mode);
    ASSERT_TRUE(m) << mode;
    EXPECT_EQ(m->mode, mode);
    EXPECT_EQ(m->submode, "") << mode;
  }
  const struct {
    const char* submode;
    const char* parent;
  } submodes[] = {
      {"LSB", "SSB"},          {"USB", "SSB"},           {"PSK31", "PSK"},        {"PSK63", "PSK"},
      {"QPSK31", "PSK"},       {"PSK125", "PSK"},        {"8PSK125", "PSK"},      {"FSK31", "PSK"},
      {"FT4", "MFSK"},         {"JS8", "MFSK"},          {"Q65", "MFSK"},         {"MFSK16", "MFSK"},
      {"ASCI", "RTTY"},        {"PCW", "CW"},            {"C4FM", "DIGITALVOICE"}, {"DMR", "DIGITALVOICE"},
      {"DSTAR", "DIGITALVOICE"}, {"PAC2", "PAC"},        {"PAX2", "PAX"},         {"CHIP64", "CHIP"},
      {"HELL80", "HELL"},      {"FMHELL", "HELL"},       {"JT65A", "JT65"},       {"JT9H FAST", "JT9"},
      {"JT4G", "JT4"},         {"OLIVIA 8/250", "OLIVIA"}, {"THRBX", "THRB"},     {"THOR-M", "THOR"},
      {"DOMINOEX", "DOMINO"},  {"GTOR", "TOR"},          {"NAVTEX", "TOR"},       {"ROS-EME", "ROS"},
      {"QRA64A", "QRA64"},     {"ISCAT-B", "ISCAT"},     {"OPERA-QSO", "OPERA"},
  };
  for (const auto& c : submodes) {
    auto m = adif_mode(c.submode);
    ASSERT_TRUE(m) << c.submode;
    EXPECT_EQ(m->mode, c.parent) << c.submode;
    EXPECT_EQ(m->submode, c.submode);
  }
}

// What the form holds as operators write it; what ADIF has no word for.
TEST(AdifMode, CommonSpellingsAndUnknownModes) {
  const struct {
    const char* written;
    const char* mode;  // nullptr: unknown to ADIF
    const char* submode;
  } cases[] = {
      {"PACKET", "PKT", ""},      {"packet", "PKT", ""},       {" Pkt ", "PKT", ""},
      {"AX.25", "PKT", ""},       {"usb", "SSB", "USB"},       {"Lsb", "SSB", "LSB"},
      {"cw", "CW", ""},           {"ft8", "FT8", ""},          {"bpsk31", "PSK", "PSK31"},
      {"olivia   8/250", "OLIVIA", "OLIVIA 8/250"},           {"D-STAR", "DIGITALVOICE", "DSTAR"},
      {"PHONE", nullptr, ""},     {"packet radio", nullptr, ""}, {"SSB/CW", nullptr, ""},
      {"", nullptr, ""},          {"   ", nullptr, ""},
  };
  for (const auto& c : cases) {
    auto m = adif_mode(c.written);
    if (!c.mode) {
      EXPECT_FALSE(m) << c.written << " -> " << (m ? m->mode : "");
      continue;
    }
    ASSERT_TRUE(m) << c.written;
    EXPECT_EQ(m->mode, c.mode) << c.written;
    EXPECT_EQ(m->submode, c.submode) << c.written;
  }
}

// In the record: MODE as ADIF names it, SUBMODE after it; an unknown mode
// stays out of MODE and is kept in COMMENT.
TEST(AdifText, ModesAreWrittenAsAdifNamesThem) {
  auto recs = parse_qso_log(
      "*** Pelmor QSO LOG ***\r\n"
      "Callsign: XX0XX\r\nMode: PACKET\r\n\r\n\r\n"
      "Callsign: XX0XY\r\nMode: usb\r\n\r\n\r\n"
      "Callsign: XX0XZ\r\nMode: psk31\r\nComments: hi\r\n\r\n\r\n"
      "Callsign: XX0YY\r\nMode: Winlink-ish\r\nComments: hi\r\n\r\n\r\n");
  ASSERT_TRUE(recs);
  std::string text = adif_text(*recs, "1.0", "20261222 095200");
  EXPECT_NE(text.find("<CALL:5>XX0XX\n<MODE:3>PKT\n<EOR>"), std::string::npos) << text;
  EXPECT_NE(text.find("<CALL:5>XX0XY\n<MODE:3>SSB\n<SUBMODE:3>USB\n<EOR>"), std::string::npos) << text;
  EXPECT_NE(text.find("<CALL:5>XX0XZ\n<MODE:3>PSK\n<SUBMODE:5>PSK31\n<COMMENT:2>hi\n<EOR>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<CALL:5>XX0YY\n<COMMENT:21>hi; Mode: Winlink-ish\n<EOR>"), std::string::npos) << text;
  EXPECT_EQ(text.find("PACKET"), std::string::npos);
}

TEST(AdifText, HeaderAndEveryFieldWithItsLength) {
  auto recs = parse_qso_log(
      "*** Pelmor QSO LOG ***\r\n"
      "Callsign: XX0XX\r\nFrequency: 14.230\r\nDate: 05 Mar 1993\r\nTime_on: 20:14:07\r\nTime_off: 20:30\r\n"
      "Mode: SSB\r\nPower: 100W\r\nRPT RCVD: 59\r\nRPT SENT: 57\r\nQTH: Springfield\r\nName: Joe\r\n"
      "QSL Info: via bureau\r\nComments: nice signal\r\n\r\n\r\n"
      "Callsign: XX0XY\r\nFrequency: 145.0 FM\r\nDate: last tuesday\r\nTime_on: late\r\nPower: QRP\r\n\r\n\r\n");
  ASSERT_TRUE(recs);
  std::string text = adif_text(*recs, "1.0", "20261222 095200");
  EXPECT_EQ(text,
            "Pelmor QSO log, exported as ADIF\n"
            "<ADIF_VER:5>3.1.4\n<PROGRAMID:6>Pelmor\n<PROGRAMVERSION:3>1.0\n"
            "<CREATED_TIMESTAMP:15>20261222 095200\n<EOH>\n\n"
            "<CALL:5>XX0XX\n<FREQ:6>14.230\n<BAND:3>20m\n<QSO_DATE:8>19930305\n<TIME_ON:6>201407\n"
            "<TIME_OFF:4>2030\n<MODE:3>SSB\n<TX_PWR:3>100\n<RST_RCVD:2>59\n<RST_SENT:2>57\n"
            "<QTH:11>Springfield\n<NAME:3>Joe\n<QSL_VIA:10>via bureau\n<COMMENT:11>nice signal\n<EOR>\n\n"
            "<CALL:5>XX0XY\n"
            "<COMMENT:66>Frequency: 145.0 FM; Date: last tuesday; Time on: late; Power: QRP\n<EOR>\n\n");
}
}  // namespace

namespace {
// What export_adif wrote to out and err, and its exit code.
struct Exported {
  int code;
  std::string out, err;
};
std::string slurp(FILE* f) {
  rewind(f);
  std::string s;
  for (int c; (c = fgetc(f)) != EOF;) s += static_cast<char>(c);
  fclose(f);
  return s;
}
Exported run_export(const std::string& path) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  int code = export_adif(path, out, err);
  return {code, slurp(out), slurp(err)};
}

TEST(ExportAdif, AQsoLogGoesOutAndAnythingElseIsRefused) {
  char dir[] = "/tmp/pelmor-adif-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string log = std::string(dir) + "/qso.log", other = std::string(dir) + "/other.txt";
  std::ofstream(log, std::ios::binary) << "*** Pelmor QSO LOG ***\r\nCallsign: XX0XX\r\n\r\n\r\n";
  std::ofstream(other, std::ios::binary) << "hello\r\n";

  Exported ok = run_export(log);
  EXPECT_EQ(ok.code, 0);
  EXPECT_NE(ok.out.find("<CREATED_TIMESTAMP:15>"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("<EOH>\n\n<CALL:5>XX0XX\n<EOR>\n"), std::string::npos) << ok.out;
  EXPECT_EQ(ok.err, "");

  Exported foreign = run_export(other);
  EXPECT_EQ(foreign.code, 1);
  EXPECT_EQ(foreign.out, "");
  EXPECT_NE(foreign.err.find("is not a Pelmor QSO log"), std::string::npos) << foreign.err;

  Exported missing = run_export(std::string(dir) + "/none.log");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;

  // Neither a FIFO without a writer nor a device that never ends holds the export.
  const std::string fifo = std::string(dir) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (auto [path, what] : {std::pair{fifo, "Is a FIFO"}, std::pair{std::string("/dev/zero"), "Is a device"},
                            std::pair{std::string(dir), "Is a directory"}}) {
    Exported refused = run_export(path);
    EXPECT_EQ(refused.code, 1) << path;
    EXPECT_EQ(refused.out, "") << path;
    EXPECT_EQ(refused.err, "pelmor: cannot read " + path + ": " + what + "\n");
  }
  std::remove(fifo.c_str());

  Exported stdin_name = run_export("-");
  EXPECT_EQ(stdin_name.code, 1);
  EXPECT_NE(stdin_name.err.find("not standard input"), std::string::npos) << stdin_name.err;

  std::remove(log.c_str());
  std::remove(other.c_str());
  rmdir(dir);
}

// Records go out as they are read, the last one without its empty line too;
// the empty lines between them, however many, cost nothing.
TEST(ExportAdif, StreamsEveryRecordAndSaysWhatWasCut) {
  char dir[] = "/tmp/pelmor-adif-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string log = std::string(dir) + "/qso.log";
  std::ofstream(log, std::ios::binary) << "*** Pelmor QSO LOG ***\r\nCallsign: XX0XX\r\n" << std::string(300000, '\n')
                                       << "Callsign: XX0XY\r\n" << std::string(QSO_LINE_LONGEST + 10, 'c') << "\r\n"
                                       << "Callsign: LAST";
  Exported ok = run_export(log);
  EXPECT_EQ(ok.code, 0);
  const size_t first = ok.out.find("<EOH>\n\n<CALL:5>XX0XX\n<EOR>\n\n<CALL:5>XX0XY\n<COMMENT:");
  EXPECT_NE(first, std::string::npos) << ok.out.substr(0, 400);
  EXPECT_NE(ok.out.find("<COMMENT:" + std::to_string(QSO_LINE_LONGEST + 16) + ">ccc"), std::string::npos);
  EXPECT_NE(ok.out.find("c; Callsign: LAST\n<EOR>\n\n"), std::string::npos);
  EXPECT_EQ(ok.err, "pelmor: " + log + ": 1 lines too long for a QSO log were cut or left out\n");
  std::remove(log.c_str());
  rmdir(dir);
}
}  // namespace
