#include "platform/serial.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>

#include "kit/receive_queue.h"
#include "kit/spsc_ring.h"
#include "platform/signals.h"

namespace {

constexpr unsigned kChunk = 2048;  // bytes written per device call
// Bytes read per device call: a UART's driver and a pty hand over what they
// hold, a few kB under a flood; a larger piece costs nothing when less waits.
constexpr unsigned kReadChunk = 16384;
// A read of the program's own this large is a flood (a real line brings a
// few bytes a millisecond), and the thread reads for this long before the
// program tries again.
constexpr unsigned kFloodRead = 1024;
constexpr std::chrono::milliseconds kFloodHandBack{50};

void signal_event(int fd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t r = ::write(fd, &one, sizeof one);
}

void drain_event(int fd) {
  uint64_t n;
  [[maybe_unused]] ssize_t r = ::read(fd, &n, sizeof n);
}

template <typename Ring>
bool make_ring(std::unique_ptr<Ring>& ring, int size, int smallest) {
  if (size < smallest) return false;
  try {
    ring = std::make_unique<Ring>(static_cast<unsigned>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// Two pairs of flags are set by one thread and tested by the other around a
// ring count (`throttled` against the receive count, `tx_idle` against the
// transmit count). Each side stores, fences, then loads, so at least one side
// sees the other's store and no wake-up is lost.
struct SerialDriver::Impl {
  std::unique_ptr<SerialDevice> device;
  int rx_event = -1;  // thread -> program: entries wait, or the device is lost
  int wake = -1;      // program -> thread: something to send, room to read, stop
  int setup_errno = 0;
  std::unique_ptr<ReceiveQueue> rx;
  std::unique_ptr<SpscRing> tx;
  unsigned high = 0, low = 0;
  UartType uart = UartType::NONE;
  bool device_open = false;
  std::thread thread;

  std::atomic<bool> open{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> lost{false};
  std::atomic<bool> throttled{false};  // the thread has stopped reading the device
  std::atomic<bool> held{false};       // the program has asked it to stop reading
  // The thread is between its last look at `held` and the push of what it
  // read: a hold waits for it to pass, so that nothing is taken after it.
  std::atomic<bool> in_read{false};
  // The program waits for the transmit queue to fall to half: the thread
  // wakes it through rx_event when it does.
  std::atomic<bool> tx_wanted{false};
  // rx_event holds a signal not yet drained (set by whoever signals, cleared by
  // the program when it drains): one signal serves any number of batches.
  std::atomic<bool> rx_signalled{false};
  // Set by the program to have everything unsent dropped; the thread, which
  // owns the reading end of the transmit ring, clears it when done (or when
  // the device is lost and it ends).
  std::atomic<bool> discard{false};
  // Who reads the device: the program asks (THREAD_READS -> HANDED), the
  // thread lets go at the top of a turn, when no read of its own is under way
  // (HANDED -> PROGRAM_READS), the program gives it back (-> THREAD_READS).
  // Only the program leaves PROGRAM_READS, so while it sees that state the
  // thread reads nothing, and every byte the thread read is in the queue.
  enum Reader : int { THREAD_READS, HANDED, PROGRAM_READS };
  std::atomic<int> reader{THREAD_READS};
  bool device_ready = true;  // program thread only: the last wait was not quiet
  uint64_t wait_seen = 0;  // program thread only: the wait that device_ready stands for
  bool device_failed = false;  // program thread only: its own read failed, the thread reads
  // Program thread only: a flood came, and the thread reads until then. It
  // reads ahead into the queue while the program draws, where a program
  // reading for itself would leave the line waiting.
  std::chrono::steady_clock::time_point flood_until{};
  // Written by the thread on every turn, so on a cache line of their own: the
  // program reads the flags above on every take.
  alignas(64) std::atomic<bool> tx_idle{false};  // the thread sleeps with nothing to send
  std::atomic<uint8_t> modem{0};
  std::atomic<unsigned long> dropped{0};
  // Bytes the device took, and of those the ones a discard took back out of
  // its output queue: the difference went to the line.
  std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> flushed{0};
  std::atomic<uint64_t> doubt{0};  // in_doubt()
  uint64_t put_total = 0;  // program thread only
  std::string lost_reason;  // written by the thread before `lost` is set
  // Program thread only: tx_count() as last asked, and bytes put since.
  unsigned tx_seen = 0;
  unsigned put_since = 0;

  void run();
  void drop_output();
  bool send_queued(bool& blocked, std::string& reason);
  unsigned room_at(unsigned count) const;
  unsigned read_room();
  int read_batch(unsigned room, std::string& reason);
  void mark_lost(std::string reason);
  void wake_program();
  void end_read();
};

void SerialDriver::Impl::run() {
  std::string reason;
  bool hung = false;  // hung up while reading was paused: wait for the resume to find out
  while (!stop.load()) {
    bool blocked = false;
    int handed = HANDED;
    if (reader.load() == HANDED && reader.compare_exchange_strong(handed, PROGRAM_READS))
      wake_program();  // it may be waiting on the queue: it polls the device now
    if (discard.load()) drop_output();
    if (!send_queued(blocked, reason)) return mark_lost(reason);
    if (tx_wanted.load(std::memory_order_relaxed) && tx->count() <= tx->size() / 2 && tx_wanted.exchange(false))
      wake_program();
    unsigned room = read_room();
    bool reading = room > 0;
    if (!blocked) {
      tx_idle.store(true);
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (tx->count() > 0) {
        tx_idle.store(false);
        continue;
      }
    }
    pollfd fds[2] = {{device->fd(), 0, 0}, {wake, POLLIN, 0}};
    if (reading) fds[0].events |= POLLIN;
    if (blocked) fds[0].events |= POLLOUT;
    if (fds[0].events == 0 || (hung && !reading)) fds[0].fd = -1;
    int r = poll(fds, 2, -1);
    tx_idle.store(false);
    if (r < 0) {
      if (errno == EINTR) continue;
      return mark_lost(strerror(errno));
    }
    if (fds[1].revents & POLLIN) drain_event(wake);
    short ev = fds[0].revents;
    if (ev & POLLNVAL) return mark_lost(strerror(EBADF));
    const bool ready = ev & (POLLIN | POLLHUP | POLLERR);
    if (reading && ready) in_read.store(true);
    if (held.load() || reader.load() != THREAD_READS) reading = false;  // held or handed while the poll waited
    if (reading && ready) {
      int got = read_batch(room, reason);
      end_read();
      if (got < 0) return mark_lost(reason);
      if (got == 0 && (ev & (POLLHUP | POLLERR))) return mark_lost(strerror(EIO));
    } else {
      end_read();
      if (ev & (POLLHUP | POLLERR)) hung = true;
    }
    if (reading) hung = false;
  }
}

void SerialDriver::Impl::end_read() {
  if (in_read.exchange(false)) in_read.notify_all();
}

void SerialDriver::Impl::drop_output() {
  tx->consume(tx->count());
  // What the device still holds was counted as written; it never goes out,
  // unless the device cannot take it back.
  const int held = std::max(0, device->output_pending());
  flushed.fetch_add(static_cast<unsigned>(held));
  device->discard_output();
  doubt.store(static_cast<unsigned>(std::clamp(device->output_pending(), 0, held)));
  discard.store(false);
  discard.notify_all();
}

bool SerialDriver::Impl::send_queued(bool& blocked, std::string& reason) {
  uint8_t buf[kChunk];
  for (;;) {
    unsigned n = tx->peek(buf, kChunk);
    if (n == 0) return true;
    int w = device->write(buf, static_cast<int>(n), reason);
    if (w < 0) return false;
    written.fetch_add(static_cast<unsigned>(w), std::memory_order_relaxed);
    tx->consume(static_cast<unsigned>(w));
    if (static_cast<unsigned>(w) < n) {
      blocked = true;
      return true;
    }
  }
}

// Bytes that may still be read in one batch before the count reaches the
// high-water mark, and never more than the queue can hold.
unsigned SerialDriver::Impl::room_at(unsigned count) const {
  if (count + ReceiveQueue::HEADER >= high) return 0;
  unsigned to_high = high - count - ReceiveQueue::HEADER;
  return std::min({rx->room(count), to_high, kReadChunk});
}

// Pausing is what holds the TNC off: the kernel's buffer fills and its
// RTS/CTS handshake drops RTS.
unsigned SerialDriver::Impl::read_room() {
  if (held.load() || reader.load() != THREAD_READS) return 0;
  unsigned count = rx->count();
  if (throttled.load()) {
    if (count > low) return 0;
    throttled.store(false);
  }
  unsigned room = room_at(count);
  if (room > 0) return room;
  throttled.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  count = rx->count();
  if (count > low) return 0;
  throttled.store(false);
  return room_at(count);
}

int SerialDriver::Impl::read_batch(unsigned room, std::string& reason) {
  uint8_t buf[kReadChunk];
  int got = device->read(buf, static_cast<int>(room), reason);
  if (got <= 0) return got;
  uint8_t msr = device->modem_status();
  modem.store(msr);
  uint8_t status = (msr & 0xF0) | (device->line_errors() & RX_LINE_ERRORS);
  // room() said it fits, and only this thread adds.
  rx->push(buf, static_cast<unsigned>(got), status);
  wake_program();
  return got;
}

// The push above, then the flag; receive() clears the flag, then looks at the
// queue: either it sees the entries or this sees the flag cleared.
void SerialDriver::Impl::wake_program() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!rx_signalled.exchange(true)) signal_event(rx_event);
}

void SerialDriver::Impl::mark_lost(std::string reason) {
  // What the device still holds will not go out now (where it can still say).
  flushed.fetch_add(static_cast<unsigned>(std::max(0, device->output_pending())));
  lost_reason = std::move(reason);
  lost.store(true);
  // A program waiting for a discard either sees `lost` or is released here.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (discard.exchange(false)) discard.notify_all();
  signal_event(rx_event);
}

SerialDriver::SerialDriver(std::unique_ptr<SerialDevice> device) : impl_(std::make_unique<Impl>()) {
  impl_->device = std::move(device);
  impl_->rx_event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl_->rx_event < 0) impl_->setup_errno = errno;
  impl_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl_->wake < 0) impl_->setup_errno = errno;
}

SerialDriver::~SerialDriver() {
  close();
  if (impl_->rx_event >= 0) ::close(impl_->rx_event);
  if (impl_->wake >= 0) ::close(impl_->wake);
}

int SerialDriver::open(std::string_view path, long speed, int rx_size, int tx_size, std::string& reason,
                       FlowControl flow) {
  close();
  Impl& d = *impl_;
  reason.clear();
  if (!d.device) {
    reason = strerror(ENODEV);
    return SERIAL_NO_DEVICE;
  }
  if (d.setup_errno) {
    reason = strerror(d.setup_errno);
    return SERIAL_NO_DEVICE;
  }
  if (d.device->open(path, reason) != 0) return SERIAL_NO_DEVICE;
  d.device_open = true;
  if (!d.device->set_flow(flow)) {
    reason = strerror(EINVAL);
    close();
    return SERIAL_NO_DEVICE;
  }
  // The receive queue must hold at least one batch of one byte.
  if (!make_ring(d.rx, rx_size, static_cast<int>(ReceiveQueue::HEADER) + 2)) {
    close();
    return SERIAL_NO_RX_QUEUE;
  }
  if (!make_ring(d.tx, tx_size, 2)) {
    close();
    return SERIAL_NO_TX_QUEUE;
  }
  if (!d.device->set_speed(speed)) {
    close();
    return SERIAL_BAD_SPEED;
  }
  unsigned size = d.rx->size();
  d.high = size - size / 10;
  d.low = size / 10;
  d.uart = d.device->uart_type();
  d.modem.store(d.device->modem_status());
  d.open.store(true);
  try {
    d.thread = start_thread_signals_blocked([&d] { d.run(); });
  } catch (const std::system_error& e) {
    reason = e.code().message();
    close();
    return SERIAL_NO_DEVICE;
  }
  return SERIAL_OK;
}

void SerialDriver::close() {
  Impl& d = *impl_;
  if (d.thread.joinable()) {
    d.stop.store(true);
    signal_event(d.wake);
    d.thread.join();
  }
  if (d.device_open) {
    d.device->close();
    d.device_open = false;
  }
  d.rx.reset();
  d.tx.reset();
  if (d.rx_event >= 0) drain_event(d.rx_event);
  if (d.wake >= 0) drain_event(d.wake);
  d.open.store(false);
  d.stop.store(false);
  d.lost.store(false);
  d.throttled.store(false);
  d.held.store(false);
  d.in_read.store(false);
  d.tx_wanted.store(false);
  d.rx_signalled.store(false);
  d.discard.store(false);
  d.reader.store(Impl::THREAD_READS);
  d.device_ready = true;
  d.wait_seen = 0;
  d.device_failed = false;
  d.flood_until = {};
  d.tx_idle.store(false);
  d.tx_seen = d.put_since = 0;
  d.put_total = 0;
  d.written.store(0);
  d.flushed.store(0);
  d.doubt.store(0);
  d.modem.store(0);
  d.uart = UartType::NONE;
  d.high = d.low = 0;
  d.lost_reason.clear();
}

bool SerialDriver::is_open() const { return impl_->open.load() && !impl_->lost.load(); }

int SerialDriver::set_speed(long speed) {
  if (!is_open()) return SERIAL_NO_DEVICE;
  SerialDevice& device = *impl_->device;
  if (!device.set_speed(speed)) return SERIAL_BAD_SPEED;
  device.set_dtr(false);
  device.set_rts(false);
  device.set_dtr(true);
  device.set_rts(true);
  return SERIAL_OK;
}

int SerialDriver::receive() {
  uint8_t b, status;
  return receive(&b, 1, status) ? b | status << 8 : -1;
}

unsigned SerialDriver::receive(uint8_t* out, unsigned max, uint8_t& status) {
  Impl& d = *impl_;
  if (!d.rx || max == 0) return 0;
  unsigned n = d.rx->take(out, max, status);
  if (n == 0 && d.reader.load() == Impl::PROGRAM_READS) {
    // A signal from the hand-over or the transmit queue: taken now, as on the
    // queue's own path, so that a wait on it does not come back at once.
    if (d.rx_signalled.load()) {
      drain_event(d.rx_event);
      d.rx_signalled.store(false);
    }
    if (!d.device_ready || d.held.load() || d.lost.load()) return 0;
    std::string reason;
    int got = d.device->read(out, static_cast<int>(std::min<unsigned>(max, kReadChunk)), reason);
    if (got < 0) {
      // The thread finds out what became of the device and says so.
      d.device_failed = true;
      read_directly(false);
      return 0;
    }
    if (static_cast<unsigned>(got) < max) d.device_ready = false;  // all there was, until the next waited()
    if (got == 0) return 0;
    if (static_cast<unsigned>(got) >= kFloodRead) {
      d.flood_until = std::chrono::steady_clock::now() + kFloodHandBack;
      read_directly(false);
    }
    uint8_t msr = d.device->modem_status();
    d.modem.store(msr);
    status = (msr & 0xF0) | (d.device->line_errors() & RX_LINE_ERRORS);
    return static_cast<unsigned>(got);
  }
  if (n == 0) {
    // No signal outstanding: nothing to drain, and anything pushed since has
    // its signal still to come.
    if (!d.rx_signalled.load()) return 0;
    // Drain first, look again after: an entry pushed in between has its
    // signal still to come, or is found here.
    drain_event(d.rx_event);
    d.rx_signalled.store(false);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    n = d.rx->take(out, max, status);
    if (n == 0) {
      if (d.lost.load()) signal_event(d.rx_event);
      return 0;
    }
    if (d.rx->count() > 0 && !d.rx_signalled.exchange(true)) signal_event(d.rx_event);
  }
  // The thread waits for the low-water mark only; above it there is nobody
  // to wake, and no fence to pay for on every take. The count as last seen
  // is never too high, so a real crossing of the mark is never missed.
  if (d.rx->count_seen() > d.low) return n;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (d.throttled.load(std::memory_order_relaxed) && d.rx->count() <= d.low &&
      d.throttled.exchange(false))
    signal_event(d.wake);
  return n;
}

bool SerialDriver::put(uint8_t c) {
  Impl& d = *impl_;
  if (!is_open()) {
    ++d.dropped;
    return true;
  }
  if (!d.tx->push(c)) return false;
  ++d.put_since;
  ++d.put_total;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (d.tx_idle.load(std::memory_order_relaxed) && d.tx_idle.exchange(false)) signal_event(d.wake);
  return true;
}

unsigned SerialDriver::put(const uint8_t* bytes, unsigned n) {
  Impl& d = *impl_;
  if (!is_open()) {
    d.dropped += n;
    return n;
  }
  unsigned k = std::min(n, d.tx->space());
  if (k == 0) return 0;
  d.tx->push(bytes, k, nullptr, 0);
  d.put_since += k;
  d.put_total += k;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (d.tx_idle.load(std::memory_order_relaxed) && d.tx_idle.exchange(false)) signal_event(d.wake);
  return k;
}

unsigned SerialDriver::tx_count() const {
  if (!is_open()) return 0;
  // The ring first: a byte on its way to the kernel is then counted once or
  // twice, never missed.
  unsigned queued = impl_->tx->count();
  unsigned count = queued + static_cast<unsigned>(std::max(0, impl_->device->output_pending()));
  impl_->tx_seen = count;
  impl_->put_since = 0;
  return count;
}

bool SerialDriver::tx_above(unsigned limit) const {
  if (!is_open()) return false;
  if (impl_->tx_seen + impl_->put_since <= limit) return false;
  if (tx_count() <= limit) return false;
  impl_->tx_wanted.store(true);
  signal_event(impl_->wake);  // to look at the flag now
  return true;
}

void SerialDriver::discard_output() {
  Impl& d = *impl_;
  if (!is_open()) return;
  d.discard.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (d.lost.load()) {
    d.discard.store(false);
    return;
  }
  signal_event(d.wake);
  d.discard.wait(true);
}

unsigned SerialDriver::tx_size() const { return impl_->tx ? impl_->tx->size() : 0; }
unsigned SerialDriver::rx_count() const { return impl_->rx ? impl_->rx->count() : 0; }
unsigned SerialDriver::rx_size() const { return impl_->rx ? impl_->rx->size() : 0; }

uint8_t SerialDriver::modem_status() {
  Impl& d = *impl_;
  if (!d.open.load()) return 0;
  if (d.lost.load()) return d.modem.load();
  uint8_t msr = d.device->modem_status();
  d.modem.store(msr);
  return msr;
}

void SerialDriver::set_rts(bool on) {
  if (is_open()) impl_->device->set_rts(on);
}

void SerialDriver::hold(bool on) {
  Impl& d = *impl_;
  // The thread looks at the flag on every turn; wake it so that it stops or
  // resumes reading now, not at the next byte.
  if (d.held.exchange(on) != on && d.wake >= 0) signal_event(d.wake);
  // Either the thread sees the flag before it reads, or this sees it reading
  // and waits for its push.
  if (!on) return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  while (d.in_read.load()) d.in_read.wait(true);
}

bool SerialDriver::fifo_enabled() const { return impl_->uart == UartType::U16550A; }
UartType SerialDriver::uart_type() const { return impl_->uart; }
int SerialDriver::wake_fd() const {
  const Impl& d = *impl_;
  // The queue's leftovers first: they are taken without a wait. A program
  // waiting for the transmit queue to drain is woken through the queue's.
  if (d.reader.load() == Impl::PROGRAM_READS && d.rx && d.rx->count() == 0 && !d.lost.load() && !d.held.load() &&
      !d.tx_wanted.load())
    return d.device->fd();
  return d.rx_event;
}

void SerialDriver::read_directly(bool on) {
  Impl& d = *impl_;
  if (!d.thread.joinable()) return;
  if (on) {
    if (d.device_failed) return;
    if (d.flood_until != std::chrono::steady_clock::time_point{}) {
      if (std::chrono::steady_clock::now() < d.flood_until) return;
      d.flood_until = {};
    }
    int from = Impl::THREAD_READS;
    if (d.reader.load() == Impl::THREAD_READS && d.reader.compare_exchange_strong(from, Impl::HANDED))
      signal_event(d.wake);
    return;
  }
  if (d.reader.exchange(Impl::THREAD_READS) != Impl::THREAD_READS) signal_event(d.wake);
}

void SerialDriver::waited(bool quiet, uint64_t wait) {
  Impl& d = *impl_;
  // A read that found less than it asked for took all there was: only a new
  // wait says that more has come.
  if (wait != 0 && wait == d.wait_seen) return;
  d.wait_seen = wait;
  d.device_ready = !quiet;
}

bool SerialDriver::take_lost(std::string& reason) {
  if (!impl_->lost.load(std::memory_order_acquire)) return false;
  // The thread has ended: the count can only fall now.
  if (impl_->rx->count() > 0) return false;
  reason = impl_->lost_reason;
  close();
  return true;
}

unsigned long SerialDriver::dropped() const { return impl_->dropped.load(); }

uint64_t SerialDriver::put_total() const { return impl_->put_total; }

uint64_t SerialDriver::in_doubt() const { return impl_->doubt.load(); }

uint64_t SerialDriver::delivered() const {
  // Flushed bytes were written first: read after, the difference never goes below 0.
  const uint64_t flushed = impl_->flushed.load();
  return impl_->written.load() - flushed;
}
