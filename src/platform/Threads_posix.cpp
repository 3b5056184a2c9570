// The lock and the thread id on Linux.
#include "platform/Threads.h"

#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

static_assert(sizeof(pthread_mutex_t) <= sizeof(LockStorage::Bytes));

void LockCreate(LockStorage* lock) {
    pthread_mutex_init(new (lock->Bytes) pthread_mutex_t, nullptr);
}
void LockEnter(LockStorage* lock) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
void LockLeave(LockStorage* lock) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
void LockDestroy(LockStorage* lock) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(lock->Bytes));
}
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

} // namespace plat
