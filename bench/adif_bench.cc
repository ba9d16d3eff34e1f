#include "bench/adif_bench.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/rig.h"

namespace bench {
namespace {
// A record as the QSO form saves it, CR LF and the two empty lines included.
std::string record(size_t n) {
  char call[16];
  snprintf(call, sizeof call, "K%zuAB", n % 100000);
  return std::string("Callsign: ") + call +
         "\r\nFrequency: 14.230\r\nDate: 05 Mar 1993\r\nTime_on: 20:14\r\nMode: SSB\r\nRPT SENT: 59\r\n"
         "Comments: a contact of the benchmark\r\n\r\n\r\n";
}
}  // namespace

AdifResult adif_export_bench(const std::string& pelmor, size_t records) {
  AdifResult r;
  r.records = records;
  char dir[] = "/tmp/pelmor-adif-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    r.failure = std::string("mkdtemp: ") + strerror(errno);
    return r;
  }
  const std::string log = std::string(dir) + "/qso.log";
  {
    FILE* f = fopen(log.c_str(), "wb");
    if (!f) {
      r.failure = "cannot write " + log;
      std::filesystem::remove_all(dir);
      return r;
    }
    fputs("*** Pelmor QSO LOG ***\r\n", f);
    for (size_t i = 0; i < records; ++i) fputs(record(i).c_str(), f);
    fclose(f);
  }
  r.log_mb = static_cast<double>(std::filesystem::file_size(log)) / (1024 * 1024);

  int out[2];
  if (pipe(out) != 0) {
    r.failure = "pipe";
    std::filesystem::remove_all(dir);
    return r;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl(pelmor.c_str(), pelmor.c_str(), "--adif", log.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The output read as it comes, the <EOR> marks counted across reads. The
  // peak is the program's own (VmHWM, sampled as it writes): ru_maxrss would
  // count the bench's pages that the fork copied before the exec.
  long peak_kb = 0;
  const std::string mark = "<EOR>";
  std::string carry;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    peak_kb = std::max(peak_kb, status_kb(pid, "VmHWM"));
    std::string text = carry + std::string(buffer, static_cast<size_t>(n));
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + mark.size())) ++r.records_out;
    carry = text.size() >= mark.size() - 1 ? text.substr(text.size() - (mark.size() - 1)) : text;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_mb = peak_kb / 1024.0;
  std::filesystem::remove_all(dir);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    r.failure = "pelmor --adif ended with status " + std::to_string(status);
    return r;
  }
  if (r.records_out != records) {
    r.failure = std::to_string(r.records_out) + " records came out of " + std::to_string(records);
    return r;
  }
  r.ok = true;
  return r;
}

}  // namespace bench
