// A lock between threads, in storage of the caller's, and the thread id.
#pragma once

#include <cstdint>

namespace plat {

// Room for the system's lock; LockCreate makes one in it.
struct LockStorage {
    alignas(16) unsigned char Bytes[64];
};
void LockCreate(LockStorage* lock);
void LockEnter(LockStorage* lock);
void LockLeave(LockStorage* lock);
void LockDestroy(LockStorage* lock);
uint32_t CurrentThreadId();

} // namespace plat
