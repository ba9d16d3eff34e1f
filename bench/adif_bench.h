// `pelmor --adif` over a QSO log of many records: its time and its peak
// resident memory, which must not grow with the log.
#pragma once
#include <cstddef>
#include <string>

namespace bench {

struct AdifResult {
  bool ok = false;
  std::string failure;
  size_t records = 0;        // in the log written
  double log_mb = 0;         // its size
  double seconds = 0;        // the export's wall time
  double peak_mb = 0;        // the export's peak resident memory (VmHWM)
  size_t records_out = 0;    // <EOR> counted in its output
};

// Writes a QSO log of `records` records as the form saves them into a
// scratch directory, runs pelmor --adif over it and counts its output.
AdifResult adif_export_bench(const std::string& pelmor, size_t records);

}  // namespace bench
