// The workers of extract and verify: how many a command runs (--jobs), and
// the threads that work through its jobs. Jobs are numbered from 0 in the
// order they are posted and taken in that order; each runs once, on some
// worker, and the caller takes them back in their order, so that what the
// command prints does not depend on which worker ran what, nor when.
//
// The caller holds each job's data in a ring of its own, one place per job
// number modulo the ring's size, and posts a job only once the job that
// held its place before has been taken back. With one worker, or when no
// thread could be started, there are no threads: a job runs on the caller's
// thread as it is posted.
#pragma once

#include "platform/Threads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qdx {

// The most workers that --jobs takes, and the most of the default: the
// processors, but no more than kDefaultWorkers.
constexpr unsigned kMostWorkers = 64;
constexpr unsigned kDefaultWorkers = 8;

// The workers for --jobs asked, 0 meaning the default.
unsigned WorkersFor(unsigned asked);

class WorkerPool {
  public:
    // Runs job number n of the caller's context on the worker of that
    // number (0 up to Workers(), each running one job at a time).
    using Job = void (*)(void* context, uint64_t n, unsigned worker);

    // Starts the workers (none for 1; fewer when the system refuses some).
    // ring: the size of the caller's ring. Throws std::bad_alloc when there
    // is no memory for the pool.
    WorkerPool(unsigned workers, size_t ring, Job job, void* context);
    // Stops the workers; jobs not yet taken are not run.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Whether jobs run on threads of their own, and on how many workers.
    bool Threaded() const { return Started > 0; }
    unsigned Workers() const { return Started > 0 ? Started : 1; }
    // Posts the next job and returns its number; without threads it has run
    // when this returns.
    uint64_t Post();
    // Waits at most the given time for job n to be done; true when it is.
    bool WaitFor(uint64_t n, uint32_t milliseconds);
    // Whether job n has run (not merely been taken).
    bool Done(uint64_t n);
    // The workers take no more jobs, and those running are waited for; a
    // job may look at Stopping to end early. Jobs not taken are not run.
    void Stop();
    bool Stopping() const { return Halted.load(std::memory_order_relaxed); }

  private:
    struct Start {
        WorkerPool* Pool;
        unsigned Worker;
    };
    static void Work(void* start);
    void RunJobs(unsigned worker);

    const Job Run;
    void* const Context;
    const size_t Ring;
    // Whether each job is done, by its number modulo Ring. The numbers and
    // these flags are read without the lock, which is taken only to sleep
    // and to wake a thread that sleeps.
    std::unique_ptr<std::atomic<bool>[]> Finished;
    std::atomic<uint64_t> Next{0};             // jobs posted
    std::atomic<uint64_t> Taken{0};            // jobs taken by a worker
    std::atomic<unsigned> Idle{0};             // workers asleep, or about to be
    std::atomic<uint64_t> Awaited{UINT64_MAX}; // the job that the caller sleeps on
    std::atomic<bool> Halted{false};
    plat::LockStorage Lock;
    plat::ConditionStorage Posted;   // a job was posted, or the workers stop
    plat::ConditionStorage Progress; // the job awaited is done
    plat::ThreadStorage Threads[kMostWorkers];
    Start Starts[kMostWorkers];
    unsigned Started = 0;
    bool Joined = false;
};

// One job run beside the caller's own work: on a thread of its own when one
// may be used and starts, else on the caller's thread when it is joined.
class SideJob {
  public:
    SideJob(void (*job)(void* context), void* context, bool threaded);
    // Joins.
    ~SideJob();
    SideJob(const SideJob&) = delete;
    SideJob& operator=(const SideJob&) = delete;

    // Waits for the job to end, or runs it now.
    void Join();

  private:
    void (*const Job)(void*);
    void* const Context;
    plat::ThreadStorage Thread;
    bool Threaded;
    bool Ended = false;
};

} // namespace qdx
