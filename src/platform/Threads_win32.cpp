// The lock and the thread id on Windows.
#include "platform/Threads.h"

#include <windows.h>

#include <new>

namespace plat {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(LockStorage::Bytes));

void LockCreate(LockStorage* lock) {
    InitializeCriticalSection(new (lock->Bytes) CRITICAL_SECTION);
}
void LockEnter(LockStorage* lock) {
    EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes));
}
void LockLeave(LockStorage* lock) {
    LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes));
}
void LockDestroy(LockStorage* lock) {
    DeleteCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(lock->Bytes));
}
uint32_t CurrentThreadId() {
    return GetCurrentThreadId();
}

} // namespace plat
