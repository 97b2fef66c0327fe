// Locks that the thread holding them may take again, with a scoped holder.
// A port keeps one per concern (read, write, wait, receiver, close); holding
// one never blocks the others.
#pragma once

#include <mutex>

using CRecursiveLock = std::recursive_mutex;
// Takes the lock for its scope; unlock()/lock() release and retake it inside.
using CScopedLock = std::unique_lock<std::recursive_mutex>;
