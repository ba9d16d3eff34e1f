// Reading back what the program played into a WAV file: the samples, the runs of
// sound and silence, and the frequency of a run. Header-only, for the unit tests
// and the end-to-end tests alike.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace wav {

struct Sound {
  int rate = 0;
  std::vector<int16_t> samples;
  double ms() const { return rate ? samples.size() * 1000.0 / rate : 0; }
};

inline uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// A 16-bit mono PCM file; false when the file is missing or is no such file. A
// file still being written is read up to its header's length or its end.
inline bool read(const std::string& path, Sound* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
  bool have_format = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    size_t size = le(b, at + 4, 4);
    size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || body + 16 > b.size()) return false;
      if (le(b, body, 2) != 1 || le(b, body + 2, 2) != 1 || le(b, body + 14, 2) != 16) return false;
      out->rate = static_cast<int>(le(b, body + 4, 4));
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return false;
      size_t end = std::min(b.size(), body + size);
      out->samples.clear();
      for (size_t p = body; p + 2 <= end; p += 2) out->samples.push_back(static_cast<int16_t>(le(b, p, 2)));
      return true;
    }
    at = body + size + (size & 1);
  }
  return false;
}

struct Run {
  bool sound = false;
  size_t start = 0;   // first sample
  size_t length = 0;  // samples
  double ms = 0;
  double hz = 0;  // sound runs only
};

// Frequency from the rising zero crossings, interpolated between samples; 0 when
// there are fewer than two.
inline double frequency(const Sound& s, size_t start, size_t length) {
  double first = -1, last = -1;
  int crossings = 0;
  int16_t prev = 0;
  size_t prev_at = start;
  for (size_t i = start; i < start + length && i < s.samples.size(); ++i) {
    int16_t v = s.samples[i];
    if (v == 0) continue;
    if (prev < 0 && v > 0) {
      double at = prev_at + static_cast<double>(-prev) / (v - prev) * (i - prev_at);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
    prev = v;
    prev_at = i;
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * s.rate / (last - first);
}

// Runs of sound and silence in order. Silence is a stretch of at least
// min_silence_ms whose samples stay within quiet; shorter quiet stretches (a
// wave passing zero, a tone starting at zero) belong to the sound beside them.
inline std::vector<Run> runs(const Sound& s, double min_silence_ms = 2, int quiet = 16) {
  size_t min_gap = std::max<size_t>(1, static_cast<size_t>(min_silence_ms * s.rate / 1000));
  std::vector<Run> out;
  auto add = [&](bool sound, size_t start, size_t end) {
    if (end <= start) return;
    if (!out.empty() && out.back().sound == sound) {
      out.back().length = end - out.back().start;
    } else {
      out.push_back({sound, start, end - start, 0, 0});
    }
  };
  size_t n = s.samples.size();
  size_t i = 0, sound_from = 0;
  bool in_sound = false;
  while (i < n) {
    if (std::abs(s.samples[i]) > quiet) {
      if (!in_sound) sound_from = i;
      in_sound = true;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && std::abs(s.samples[j]) <= quiet) ++j;
    if (j - i >= min_gap || (i == 0 && j == n)) {
      if (in_sound) add(true, sound_from, i);
      add(false, i, j);
      in_sound = false;
    } else if (!in_sound) {
      sound_from = i;
      in_sound = true;
    }
    i = j;
  }
  if (in_sound) add(true, sound_from, n);
  for (Run& r : out) {
    r.ms = r.length * 1000.0 / s.rate;
    if (r.sound) r.hz = frequency(s, r.start, r.length);
  }
  return out;
}

inline std::vector<Run> sound_runs(const std::vector<Run>& all) {
  std::vector<Run> out;
  for (const Run& r : all)
    if (r.sound) out.push_back(r);
  return out;
}

// The largest step between neighbouring samples: a click shows as a step far
// above what the loudest tone makes.
inline int max_step(const Sound& s) {
  int most = 0;
  for (size_t i = 1; i < s.samples.size(); ++i)
    most = std::max(most, std::abs(s.samples[i] - s.samples[i - 1]));
  return most;
}

// "600Hz 180ms, -60ms, ..." for failure messages.
inline std::string describe(const std::vector<Run>& all) {
  std::string text;
  char item[48];
  for (const Run& r : all) {
    if (r.sound)
      std::snprintf(item, sizeof item, "%s%.0fHz %.1fms", text.empty() ? "" : ", ", r.hz, r.ms);
    else
      std::snprintf(item, sizeof item, "%s-%.1fms", text.empty() ? "" : ", ", r.ms);
    text += item;
  }
  return text;
}

}  // namespace wav
