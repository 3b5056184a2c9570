// Locks, conditions and threads, each in storage of the caller's, the thread
// id and the number of processors: what the diagnostic channel's lock and the
// companion's workers are made of.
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

// Holds a lock for as long as it lives.
class LockHold {
  public:
    explicit LockHold(LockStorage& lock) : Held(lock) { LockEnter(&Held); }
    ~LockHold() { LockLeave(&Held); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

  private:
    LockStorage& Held;
};

// Room for the system's condition variable, which a thread waits on with a
// lock held: the wait leaves the lock and takes it again before it returns.
struct ConditionStorage {
    alignas(16) unsigned char Bytes[64];
};
void ConditionCreate(ConditionStorage* condition);
void ConditionWait(ConditionStorage* condition, LockStorage* lock);
// The same, for at most the given time; false when the time ran out. A wait
// may also end without a wake: callers look again at what they wait for.
bool ConditionWaitFor(ConditionStorage* condition, LockStorage* lock, uint32_t milliseconds);
void ConditionWakeOne(ConditionStorage* condition);
void ConditionWakeAll(ConditionStorage* condition);
void ConditionDestroy(ConditionStorage* condition);

// Room for a running thread's handle.
struct ThreadStorage {
    alignas(8) unsigned char Bytes[16];
};
// Starts a thread that runs body(context). It passes the fault switch as an
// allocation (its stack); false when the system refuses, with nothing
// started.
bool ThreadStart(ThreadStorage* thread, void (*body)(void* context), void* context);
// Waits for a started thread to end and releases it.
void ThreadJoin(ThreadStorage* thread);

// The processors that this process may run on; at least 1.
unsigned ProcessorCount();

} // namespace plat
