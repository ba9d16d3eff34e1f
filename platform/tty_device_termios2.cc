// No <termios.h> here: its struct termios clashes with the kernel's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

// Declared in tty_device.h, which cannot be included beside <asm/termbits.h>.
bool set_exact_rate(int fd, long rate);
long read_exact_rate(int fd);

bool set_exact_rate(int fd, long rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = t.c_ospeed = static_cast<speed_t>(rate);
  return ioctl(fd, TCSETS2, &t) == 0;
}

long read_exact_rate(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return static_cast<long>(t.c_ospeed);
}
