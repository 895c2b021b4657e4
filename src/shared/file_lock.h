#pragma once

#include <chrono>

// Advisory locks (flock) on an open file: shared while it is read, exclusive while it is written,
// so that cooperating processes never see each other's half-written bytes.
enum class FileLock
{
    Shared,
    Exclusive
};

// Takes the lock on the open file, trying again until deadline while another open file holds a
// conflicting one. False when that holder kept it until the deadline. A file system that cannot
// lock at all gives true: the file is then used unlocked rather than not at all.
bool LockBefore(int fd, FileLock lock, std::chrono::steady_clock::time_point deadline);

// Pauses briefly before another try. False, without pausing, once deadline has passed.
bool PauseBeforeRetry(std::chrono::steady_clock::time_point deadline);
