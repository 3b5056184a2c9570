// Locks, conditions and threads on Windows.
#include "platform/Threads.h"

#include "platform/FaultSwitch.h"

#include <windows.h>

#include <new>
#include <process.h>

namespace plat {

// Builds the locks, conditions and threads from critical sections, condition variables and thread
// handles placed in the caller's storage. Each object must be created before the calls that cast
// the bytes back to it, and must not be moved while in use. ThreadStart passes body and context in
// a heap block, which RunThread copies and frees before it calls the body.
static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LockStorage::Bytes));
static_assert(sizeof(CONDITION_VARIABLE) <= sizeof(ConditionStorage::Bytes));
static_assert(sizeof(HANDLE) <= sizeof(ThreadStorage::Bytes));

namespace {

CRITICAL_SECTION* SectionOf(LockStorage* lock) {
    return reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes);
}
CONDITION_VARIABLE* ConditionOf(ConditionStorage* condition) {
    return reinterpret_cast<CONDITION_VARIABLE*>(condition->Bytes);
}

struct Start {
    void (*Body)(void*);
    void* Context;
};

unsigned __stdcall RunThread(void* start) {
    const Start begun = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    begun.Body(begun.Context);
    return 0;
}

} // namespace

void LockCreate(LockStorage* lock) {
    InitializeCriticalSection(new (lock->Bytes) CRITICAL_SECTION);
}
// The owning thread may enter again, and must then leave as many times.
void LockEnter(LockStorage* lock) {
    EnterCriticalSection(SectionOf(lock));
}
void LockLeave(LockStorage* lock) {
    LeaveCriticalSection(SectionOf(lock));
}
void LockDestroy(LockStorage* lock) {
    DeleteCriticalSection(SectionOf(lock));
}
uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

void ConditionCreate(ConditionStorage* condition) {
    InitializeConditionVariable(new (condition->Bytes) CONDITION_VARIABLE);
}
// The wait leaves the section only once, so the caller must have entered it exactly once;
// otherwise no other thread could get in to change what is waited for.
void ConditionWait(ConditionStorage* condition, LockStorage* lock) {
    SleepConditionVariableCS(ConditionOf(condition), SectionOf(lock), INFINITE);
}
bool ConditionWaitFor(ConditionStorage* condition, LockStorage* lock, uint32_t milliseconds) {
    // Zero means a time-out or another failure; both are returned as false.
    return SleepConditionVariableCS(ConditionOf(condition), SectionOf(lock), milliseconds) != 0;
}
void ConditionWakeOne(ConditionStorage* condition) {
    WakeConditionVariable(ConditionOf(condition));
}
void ConditionWakeAll(ConditionStorage* condition) {
    WakeAllConditionVariable(ConditionOf(condition));
}
void ConditionDestroy(ConditionStorage*) {
    // A condition variable holds nothing to release.
}

bool ThreadStart(ThreadStorage* thread, void (*body)(void* context), void* context) {
    if (fault::Fails(fault::Op::Alloc)) {
        return false;
    }
    Start* start = new (std::nothrow) Start{body, context};
    if (start == nullptr) {
        return false;
    }
    // Through the run-time, so that the thread's own run-time state (errno,
    // the streams' locks) is set up and released with it.
    const uintptr_t handle = _beginthreadex(nullptr, 0, RunThread, start, 0, nullptr);
    // Failure is 0 here, and no thread has run, so the block is still this function's to delete.
    if (handle == 0) {
        delete start;
        return false;
    }
    *new (thread->Bytes) HANDLE = reinterpret_cast<HANDLE>(handle);
    return true;
}
// The handle stays open after the thread ends, until it is closed here, so each started thread is
// joined exactly once.
void ThreadJoin(ThreadStorage* thread) {
    HANDLE handle = *reinterpret_cast<HANDLE*>(thread->Bytes);
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
}

unsigned ProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // The mask can be 0 for a process whose threads span several processor groups; the system's
    // count is used then.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
        for (; process != 0; process &= process - 1) {
            ++count;
        }
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1u;
}

} // namespace plat
