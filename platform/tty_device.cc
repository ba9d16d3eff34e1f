#include "platform/tty_device.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/port_holder.h"

namespace {

struct StandardRate {
  long rate;
  speed_t code;
};
constexpr StandardRate kStandardRates[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},   {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200}, {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
    {38400, B38400}, {57600, B57600}, {115200, B115200},
};

std::string system_reason(int err) { return strerror(err); }

}  // namespace

int speed_divisor(long speed) {
  if (speed < 1 || speed > SERIAL_MAX_SPEED) return 0;
  return static_cast<int>(SERIAL_MAX_SPEED / speed);
}

long line_rate(long speed) {
  int divisor = speed_divisor(speed);
  return divisor ? SERIAL_MAX_SPEED / divisor : 0;
}

std::unique_ptr<SerialDevice> make_tty_device() { return std::make_unique<TtyDevice>(); }

int TtyDevice::open(std::string_view path, std::string& reason) {
  close();
  std::string name(path);
  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // EBUSY here: another program set exclusive use (TIOCEXCL).
    reason = errno == EBUSY ? busy_port_reason(name) : system_reason(errno);
    return -1;
  }
  auto fail = [&](int err) {
    reason = err == EBUSY ? busy_port_reason(name) : system_reason(err);
    ::close(fd);
    calls_.reset(-1);
    return -1;
  };
  termios t{};
  if (tcgetattr(fd, &t) != 0) return fail(errno);  // not a terminal: lock nothing
  // flock keeps out other programs that lock (and a second open of ours, even
  // as root); TIOCEXCL keeps out the ones that do not.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  calls_.reset(fd);
  if (calls_.call(TIOCEXCL, nullptr) != 0) return fail(errno);
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
  t.c_cflag |= CS8 | CLOCAL | CREAD | CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  // VMIN 0 would make an empty non-blocking read look like end of file.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return fail(errno);
  tcflush(fd, TCIOFLUSH);
  int lines = TIOCM_DTR | TIOCM_RTS;
  calls_.call(TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
  fd_ = fd;
  have_counts_ = false;
  line_errors();  // take the counters as they stand
  return 0;
}

void TtyDevice::close() {
  if (fd_ < 0) return;
  // Whatever is still queued is dropped: without the flush, close() would wait
  // for the kernel to send it, for as long as the TNC holds CTS low. Only
  // what is queued: on a pseudo-terminal, where the queue always reads empty,
  // flushing output throws away what the other end has not read yet.
  tcflush(fd_, output_pending() > 0 ? TCIOFLUSH : TCIFLUSH);
  int lines = TIOCM_DTR | TIOCM_RTS;
  calls_.call(TIOCMBIC, &lines);
  // The flag stays with the tty, not the descriptor: a pty whose master lives
  // on would stay closed to every later open but root's.
  calls_.call(TIOCNXCL, nullptr);
  ::close(fd_);
  fd_ = -1;
  calls_.reset(-1);
}

bool TtyDevice::set_flow(FlowControl flow) {
  termios t{};
  if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return false;
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (flow == FlowControl::RTSCTS) t.c_cflag |= CRTSCTS;
  if (flow == FlowControl::XONXOFF) {
    // IXOFF: the kernel sends XOFF as its input buffer fills, which it does
    // while the driver stops reading at the receive queue's high water.
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
  }
  return tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool TtyDevice::set_speed(long speed) {
  long rate = line_rate(speed);
  if (rate == 0 || fd_ < 0) return false;
  for (const StandardRate& s : kStandardRates) {
    if (s.rate != rate) continue;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    // A rate left in the input bits by an earlier exact setting would
    // otherwise still rule the input side.
    t.c_cflag &= ~CIBAUD;
    cfsetispeed(&t, s.code);
    cfsetospeed(&t, s.code);
    return tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  return set_exact_rate(fd_, rate);
}

int TtyDevice::read(uint8_t* buf, int n, std::string& reason) {
  ssize_t r = ::read(fd_, buf, n);
  if (r > 0) return static_cast<int>(r);
  if (r == 0) {
    reason = "end of file";
    return -1;
  }
  if (errno == EAGAIN || errno == EINTR) return 0;
  reason = system_reason(errno);
  return -1;
}

int TtyDevice::write(const uint8_t* buf, int n, std::string& reason) {
  ssize_t r = ::write(fd_, buf, n);
  if (r >= 0) return static_cast<int>(r);
  if (errno == EAGAIN || errno == EINTR) return 0;
  reason = system_reason(errno);
  return -1;
}

void TtyDevice::discard_output() {
  // As at close: a pseudo-terminal's queue reads empty, and flushing it would
  // throw away what the other end has not read yet, bytes counted as gone.
  if (fd_ >= 0 && output_pending() > 0) tcflush(fd_, TCOFLUSH);
}

int TtyDevice::output_pending() {
  int n = 0;
  if (fd_ < 0 || calls_.call(TIOCOUTQ, &n) != 0) return 0;
  if (n == 0) {
    // The kernel's queue is empty, but the UART may still be shifting out
    // its FIFO.
    unsigned lsr = 0;
    if (calls_.call(TIOCSERGETLSR, &lsr) == 0 && !(lsr & TIOCSER_TEMT)) n = 1;
  }
  return n;
}

uint8_t TtyDevice::modem_status() {
  int lines = 0;
  if (fd_ < 0) return 0;
  // Without modem lines (a pseudo-terminal) the other side is always ready.
  if (calls_.call(TIOCMGET, &lines) != 0) return MSR_CTS | MSR_DSR;
  uint8_t msr = 0;
  if (lines & TIOCM_CTS) msr |= MSR_CTS;
  if (lines & TIOCM_DSR) msr |= MSR_DSR;
  if (lines & TIOCM_RI) msr |= MSR_RI;
  if (lines & TIOCM_CD) msr |= MSR_DCD;
  return msr;
}

void TtyDevice::set_rts(bool on) {
  if (fd_ < 0) return;
  int lines = TIOCM_RTS;
  calls_.call(on ? TIOCMBIS : TIOCMBIC, &lines);
}

void TtyDevice::set_dtr(bool on) {
  if (fd_ < 0) return;
  int lines = TIOCM_DTR;
  ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &lines);
}

UartType uart_of_serial_info(int type, unsigned long io_base, bool memory_mapped, int irq) {
  // A USB adapter answers TIOCGSERIAL too, some with a UART type of their
  // choosing, but has neither an I/O port, nor registers in memory, nor an
  // interrupt line; the port numbers it gives are small.
  constexpr unsigned long LOWEST_IO_BASE = 0x100;
  if (io_base < LOWEST_IO_BASE && !memory_mapped && irq == 0) return UartType::NONE;
  switch (type) {
    case PORT_8250: return UartType::U8250;
    case PORT_16450: return UartType::U16450;
    case PORT_16550A: return UartType::U16550A;
    default: return UartType::NONE;  // none there, or one this program says nothing about
  }
}

UartType TtyDevice::uart_type() {
  serial_struct info{};
  // A pty does not answer at all.
  if (fd_ < 0 || calls_.call(TIOCGSERIAL, &info) != 0) return UartType::NONE;
  return uart_of_serial_info(info.type, static_cast<unsigned long>(info.port) | (static_cast<unsigned long>(info.port_high) << 16),
                             info.iomem_base != nullptr, info.irq);
}

uint8_t TtyDevice::line_errors() {
  serial_icounter_struct now{};
  if (fd_ < 0 || calls_.call(TIOCGICOUNT, &now) != 0) return 0;
  Counts c{now.overrun + now.buf_overrun, now.parity, now.frame, now.brk};
  uint8_t bits = 0;
  if (have_counts_) {
    if (c.overrun != counts_.overrun) bits |= 0x01;
    if (c.parity != counts_.parity) bits |= 0x02;
    if (c.frame != counts_.frame) bits |= 0x04;
    if (c.brk != counts_.brk) bits |= 0x08;
  }
  counts_ = c;
  have_counts_ = true;
  return bits;
}
