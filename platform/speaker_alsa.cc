#include "platform/speaker_alsa.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "kit/speaker_pace.h"
#include "kit/speaker_synth.h"
#include "platform/signals.h"

namespace {
constexpr int RATE = 48000;
constexpr unsigned LATENCY_US = 30000;
// The audio thread takes up the current frequency once per chunk.
constexpr size_t CHUNK_FRAMES = 128;
constexpr int WAIT_MS = 50;

void quiet(const char*, int, const char*, int, const char*, ...) {}

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// The device is fed without a break, silence included, so that a tone can start
// at any moment; play() only changes what the feeding thread renders.
class AlsaSpeaker : public Speaker {
 public:
  AlsaSpeaker(Clock& clock, Pcm pcm)
      : pcm_(std::move(pcm)), pace_(clock), started_(clock), thread_(start_thread_signals_blocked([this] { feed(); })) {}
  ~AlsaSpeaker() override {
    quit_ = true;
    thread_.join();
    snd_pcm_drop(pcm_.get());
  }

  void play(int hz, int ms) override {
    if (ms <= 0) return;
    until_ms_ = 0;
    hz_ = hz;
    pace_.wait(ms);
  }
  void stop() override {
    until_ms_ = 0;
    hz_ = 0;
  }
  void start(int hz, int ms) override {
    if (!started_.begin(ms)) return;
    until_ms_ = steady_ms() + ms;
    hz_ = hz;
  }

 private:
  void feed();

  Pcm pcm_;
  std::atomic<int> hz_{0};
  std::atomic<int64_t> until_ms_{0};  // a started tone ends here; 0: when play says
  std::atomic<bool> quit_{false};
  SpeakerPace pace_;
  StartedTone started_;
  std::thread thread_;  // last, so that it starts after everything it uses
};

void AlsaSpeaker::feed() {
  snd_pcm_t* pcm = pcm_.get();
  ToneSynth synth(RATE);
  int16_t chunk[CHUNK_FRAMES];
  size_t done = CHUNK_FRAMES;  // frames of chunk already written
  while (!quit_) {
    int ready = snd_pcm_wait(pcm, WAIT_MS);
    if (ready < 0) {
      // An underrun or a suspend: start again; a device that is gone stays silent.
      if (snd_pcm_recover(pcm, ready, 1) < 0) return;
      continue;
    }
    if (ready == 0) continue;
    if (done == CHUNK_FRAMES) {
      int64_t until = until_ms_;
      synth.render(until != 0 && steady_ms() >= until ? 0 : hz_.load(), chunk, CHUNK_FRAMES);
      done = 0;
    }
    snd_pcm_sframes_t written = snd_pcm_writei(pcm, chunk + done, CHUNK_FRAMES - done);
    if (written == -EAGAIN) continue;
    if (written < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return;
      continue;
    }
    done += static_cast<size_t>(written);
  }
}
}  // namespace

std::unique_ptr<Speaker> open_alsa_speaker(Clock& clock, std::string_view device) {
  snd_lib_error_set_handler(quiet);
  snd_pcm_t* raw = nullptr;
  // Non-blocking, so that a busy device is refused rather than waited for, and
  // the feeding thread can always notice that it should end.
  if (snd_pcm_open(&raw, std::string(device).c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return nullptr;
  Pcm pcm(raw);
  if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, RATE, 1,
                         LATENCY_US) < 0)
    return nullptr;
  return std::make_unique<AlsaSpeaker>(clock, std::move(pcm));
}
