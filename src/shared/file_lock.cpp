#include "file_lock.h"

#include <cerrno>
#include <sys/file.h>
#include <thread>

namespace {

// Short against the time a write holds the lock, long enough not to busy the processor.
constexpr std::chrono::milliseconds RetryPause{5};

} // namespace

bool LockBefore(int fd, FileLock lock, std::chrono::steady_clock::time_point deadline)
{
    const int operation = (lock == FileLock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
        if (::flock(fd, operation) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return true;
        if (!PauseBeforeRetry(deadline))
            return false;
    }
}

bool PauseBeforeRetry(std::chrono::steady_clock::time_point deadline)
{
    if (std::chrono::steady_clock::now() >= deadline)
        return false;
    std::this_thread::sleep_for(RetryPause);
    return true;
}
