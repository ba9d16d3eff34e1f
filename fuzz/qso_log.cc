// The QSO log reader and the ADIF export over any log text. Beyond surviving it:
// every run of non-empty lines after the header is one record; the ADIF text
// reads back field by field by its lengths, with one <EOR> per record and the
// call of each record in its CALL field; and a contact saved as the form saves
// it reads back with the same thirteen texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "logging/adif.h"
#include "logging/qso_fields.h"
#include "logging/qso_log.h"

namespace {
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Runs of non-empty lines after the first line, counted without the reader.
size_t record_runs(std::string_view text) {
  if (size_t z = text.find('\x1a'); z != std::string_view::npos) text = text.substr(0, z);
  size_t runs = 0;
  bool in_run = false, first = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (std::exchange(first, false)) continue;
    const bool empty = line.empty() || line == "\r";
    if (!empty && !in_run) ++runs;
    in_run = !empty;
  }
  return runs;
}

struct AdifField {
  std::string name, value;
};

// The ADIF text as its tags, read by their lengths; false when any byte
// between tags is not white space or a tag is malformed.
bool read_adif(std::string_view text, std::vector<AdifField>& fields) {
  size_t at = text.find('<');  // the header starts with free text
  if (at == std::string_view::npos) return false;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      ++at;
      continue;
    }
    if (c != '<') return false;
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) return false;
    std::string_view tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    const size_t colon = tag.find(':');
    if (colon == std::string_view::npos) {
      fields.push_back({std::string(tag), {}});
      continue;
    }
    size_t length = 0;
    std::string_view digits = tag.substr(colon + 1);
    if (digits.empty() || digits.size() > 9) return false;
    for (char d : digits) {
      if (d < '0' || d > '9') return false;
      length = length * 10 + static_cast<size_t>(d - '0');
    }
    if (length == 0 || at + length > text.size()) return false;
    fields.push_back({std::string(tag.substr(0, colon)), std::string(text.substr(at, length))});
    at += length;
  }
  return true;
}

void check_export(const std::vector<QsoRecord>& records) {
  const std::string adif = adif_text(records, "1.0", "20261224 120000");
  std::vector<AdifField> fields;
  if (!read_adif(adif, fields)) __builtin_trap();
  size_t headers = 0, record = 0;
  bool call_seen = false;
  for (const AdifField& f : fields) {
    if (f.name == "EOH") {
      if (headers++ != 0 || record != 0) __builtin_trap();
    } else if (f.name == "EOR") {
      if (headers != 1 || record >= records.size()) __builtin_trap();
      // A record with a call carries it, trimmed, in its CALL field.
      if (call_seen != !trimmed(records[record].field[0]).empty()) __builtin_trap();
      call_seen = false;
      ++record;
    } else if (f.name == "CALL") {
      if (headers != 1 || call_seen || f.value != trimmed(records[record].field[0])) __builtin_trap();
      call_seen = true;
    }
  }
  if (headers != 1 || record != records.size()) __builtin_trap();
}

// A contact as the form leaves it: thirteen texts of typed characters, each
// cut to its field, taken from the input between 0x0A bytes.
QsoEntry form_entry(std::string_view data) {
  QsoEntry entry{};
  for (int i = 0; i < QSO_FIELD_COUNT && !data.empty(); ++i) {
    size_t end = data.find('\n');
    std::string_view piece = data.substr(0, end);
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    char* text = qso_text(entry, i);
    size_t n = 0;
    for (char c : piece) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) continue;  // the form's fields take no control characters
      if (n == static_cast<size_t>(QSO_FIELDS[i].width)) break;
      text[n++] = c;
    }
    text[n] = '\0';
  }
  return entry;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as it stands: a log only with the header in front.
  auto as_is = parse_qso_log(input);
  std::string_view first = input.substr(0, input.find_first_of("\n\x1a"));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  if (as_is.has_value() != is_qso_log_header(first)) __builtin_trap();

  // The input as the records after a header.
  const std::string log = std::string(QSO_LOG_HEADER) + "\r\n" + std::string(input);
  auto records = parse_qso_log(log);
  if (!records || records->size() != record_runs(log)) __builtin_trap();
  check_export(*records);

  // A contact saved by the form comes back as it was saved.
  const QsoEntry entry = form_entry(input);
  const std::string saved = std::string(QSO_LOG_HEADER) + "\n" + qso_record_text(entry);
  auto back = parse_qso_log(saved);
  bool any = false;
  for (int i = 0; i < QSO_FIELD_COUNT; ++i) any |= qso_text(entry, i)[0] != '\0';
  if (!back || back->size() != (any ? 1u : 0u)) __builtin_trap();
  if (any) {
    const QsoRecord& r = back->front();
    if (!r.other_lines.empty()) __builtin_trap();
    for (int i = 0; i < QSO_FIELD_COUNT; ++i)
      if (r.field[i] != qso_text(entry, i)) __builtin_trap();
  }
  check_export(*back);
  return 0;
}
