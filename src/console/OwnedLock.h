// A critical section together with the id of the thread that holds it.
#pragma once

#include "platform/Threads.h"

#include <cstdint>

class OwnedLock {
  public:
    OwnedLock();
    ~OwnedLock();
    OwnedLock(const OwnedLock&) = delete;
    OwnedLock& operator=(const OwnedLock&) = delete;

    void Enter();
    void Leave();
    // Informative only: nothing decides on it.
    uint32_t HolderId() const { return Holder; }

  private:
    plat::LockStorage Section;
    uint32_t Holder = 0;
};
