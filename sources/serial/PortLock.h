#pragma once
// Port ownership on POSIX systems: whoever holds an exclusive flock on the device owns the port.
// An open port of ours keeps its lock, so a second open (in this process too) sees it owned.
#ifndef _WIN32
#include <QString>

namespace PortLock {
// True while another open file of the device holds the lock (or the device refuses a second open).
bool isHeld(const QString& path);
// Takes the lock on `fd`, retrying until `timeoutMs` has passed; false when it stayed held.
// A device that supports no locking is used unlocked.
bool lock(int fd, int timeoutMs);
}
#endif
