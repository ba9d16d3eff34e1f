// Who holds a serial port, read from what the system leaves about: a UUCP lock
// file (LCK..ttyUSB0, the PID in ASCII or as a binary int) and /proc/locks (a
// flock on the device's inode). Pure: the texts in, a PID out.
#pragma once
#include <cstdint>
#include <string_view>

// The PID a lock file names; 0 when it names none.
int64_t lock_file_pid(std::string_view content);

// The PID of a FLOCK in /proc/locks on the file whose device is major:minor
// and inode is inode (as stat tells of it), other than skip_pid; 0 when none.
int64_t flock_holder_pid(std::string_view proc_locks, unsigned major, unsigned minor, uint64_t inode,
                         int64_t skip_pid);
