#include "logging/adif_export.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "logging/adif.h"

int export_adif(std::string_view path, FILE* out, FILE* err) {
  const std::string name(path);
  if (name == "-") {
    fprintf(err, "pelmor: --adif reads a QSO log file, not standard input\n");
    return 1;
  }
  FILE* f = fopen(name.c_str(), "rb");
  if (!f) {
    fprintf(err, "pelmor: cannot read %s: %s\n", name.c_str(), strerror(errno));
    return 1;
  }
  std::string text;
  char buffer[8192];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  const bool read_error = ferror(f);
  const int saved_errno = errno;
  fclose(f);
  if (read_error) {
    fprintf(err, "pelmor: cannot read %s: %s\n", name.c_str(), strerror(saved_errno));
    return 1;
  }
  auto records = parse_qso_log(text);
  if (!records) {
    fprintf(err, "pelmor: %s is not a Pelmor QSO log (its first line is not \"*** Pelmor QSO LOG ***\")\n",
            name.c_str());
    return 1;
  }
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char created[20];
  std::strftime(created, sizeof created, "%Y%m%d %H%M%S", &utc);
  std::string adif = adif_text(*records, PELMOR_VERSION, created);
  if (fwrite(adif.data(), 1, adif.size(), out) != adif.size() || fflush(out) != 0) {
    fprintf(err, "pelmor: cannot write the ADIF text: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}
