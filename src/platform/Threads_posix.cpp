// Locks, conditions and threads on Linux.
#include "platform/Threads.h"

#include "platform/FaultSwitch.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

// Keeps pthread mutexes, condition variables and thread handles in byte storage that the caller
// owns. The create calls build the object in place and the others cast the bytes back to it, so
// creation comes first and the storage must stay put until destroy or join. A new thread gets its
// body and context in a heap block that it frees itself.
static_assert(sizeof(pthread_mutex_t) <= sizeof(LockStorage::Bytes));
static_assert(sizeof(pthread_cond_t) <= sizeof(ConditionStorage::Bytes));
static_assert(sizeof(pthread_t) <= sizeof(ThreadStorage::Bytes));

namespace {

pthread_mutex_t* MutexOf(LockStorage* lock) {
    return reinterpret_cast<pthread_mutex_t*>(lock->Bytes);
}
pthread_cond_t* ConditionOf(ConditionStorage* condition) {
    return reinterpret_cast<pthread_cond_t*>(condition->Bytes);
}

struct Start {
    void (*Body)(void*);
    void* Context;
};

extern "C" void* RunThread(void* start) {
    // The start is the thread's own: it was made for it alone.
    const Start begun = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    begun.Body(begun.Context);
    return nullptr;
}

} // namespace

void LockCreate(LockStorage* lock) {
    // Default attributes give no recursion: a thread must not enter a lock it already holds.
    pthread_mutex_init(new (lock->Bytes) pthread_mutex_t, nullptr);
}
void LockEnter(LockStorage* lock) {
    pthread_mutex_lock(MutexOf(lock));
}
void LockLeave(LockStorage* lock) {
    pthread_mutex_unlock(MutexOf(lock));
}
void LockDestroy(LockStorage* lock) {
    pthread_mutex_destroy(MutexOf(lock));
}
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

void ConditionCreate(ConditionStorage* condition) {
    // Timed waits on the clock that never goes back.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(new (condition->Bytes) pthread_cond_t, &attributes);
    pthread_condattr_destroy(&attributes);
}
void ConditionWait(ConditionStorage* condition, LockStorage* lock) {
    pthread_cond_wait(ConditionOf(condition), MutexOf(lock));
}
bool ConditionWaitFor(ConditionStorage* condition, LockStorage* lock, uint32_t milliseconds) {
    struct timespec until;
    // The wait takes a point in time, which must come from the clock chosen in ConditionCreate.
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(milliseconds / 1000);
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // A nanosecond part of a full second or more is refused as invalid, so it is carried. With
    // 2700 ms from 10 s and 500000000 ns, the sum 12 s and 1200000000 ns becomes 13 s and
    // 200000000 ns. Both parts are below a second, so one carry is enough.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(ConditionOf(condition), MutexOf(lock), &until) != ETIMEDOUT;
}
void ConditionWakeOne(ConditionStorage* condition) {
    pthread_cond_signal(ConditionOf(condition));
}
void ConditionWakeAll(ConditionStorage* condition) {
    pthread_cond_broadcast(ConditionOf(condition));
}
void ConditionDestroy(ConditionStorage* condition) {
    pthread_cond_destroy(ConditionOf(condition));
}

bool ThreadStart(ThreadStorage* thread, void (*body)(void* context), void* context) {
    if (fault::Fails(fault::Op::Alloc)) {
        return false;
    }
    Start* start = new (std::nothrow) Start{body, context};
    if (start == nullptr) {
        return false;
    }
    // Once this succeeds the block belongs to the new thread, which may already have freed it;
    // only after a failure is it deleted here.
    if (pthread_create(new (thread->Bytes) pthread_t, nullptr, RunThread, start) != 0) {
        delete start;
        return false;
    }
    return true;
}
void ThreadJoin(ThreadStorage* thread) {
    pthread_join(*reinterpret_cast<pthread_t*>(thread->Bytes), nullptr);
}

unsigned ProcessorCount() {
    cpu_set_t allowed;
    // Counts the processors in the affinity mask: a process held to 2 of 8 gets 2.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

} // namespace plat
