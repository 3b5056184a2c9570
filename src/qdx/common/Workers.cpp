#include "qdx/common/Workers.h"

namespace qdx {

unsigned WorkersFor(unsigned asked) {
    if (asked > 0) {
        return asked < kMostWorkers ? asked : kMostWorkers;
    }
    const unsigned processors = plat::ProcessorCount();
    return processors < kDefaultWorkers ? processors : kDefaultWorkers;
}

WorkerPool::WorkerPool(unsigned workers, size_t ring, Job job, void* context)
    : Run(job), Context(context), Ring(ring), Finished(new std::atomic<bool>[ring]) {
    for (size_t k = 0; k < ring; ++k) {
        Finished[k].store(false, std::memory_order_relaxed);
    }
    plat::LockCreate(&Lock);
    plat::ConditionCreate(&Posted);
    plat::ConditionCreate(&Progress);
    if (workers > kMostWorkers) {
        workers = kMostWorkers;
    }
    // One worker is the caller itself; more are threads of their own.
    while (workers > 1 && Started < workers) {
        Starts[Started] = Start{this, Started};
        if (!plat::ThreadStart(&Threads[Started], &WorkerPool::Work, &Starts[Started])) {
            break;
        }
        ++Started;
    }
}

WorkerPool::~WorkerPool() {
    Stop();
    plat::ConditionDestroy(&Progress);
    plat::ConditionDestroy(&Posted);
    plat::LockDestroy(&Lock);
}

void WorkerPool::Work(void* start) {
    const Start* begun = static_cast<const Start*>(start);
    begun->Pool->RunJobs(begun->Worker);
}

void WorkerPool::RunJobs(unsigned worker) {
    for (;;) {
        uint64_t n = Taken.load();
        if (Halted) {
            return;
        }
        if (n < Next.load()) {
            if (!Taken.compare_exchange_weak(n, n + 1)) {
                continue;
            }
            Run(Context, n, worker);
            Finished[n % Ring].store(true);
            if (Awaited.load() == n) {
                plat::LockHold hold(Lock);
                plat::ConditionWakeAll(&Progress);
            }
            continue;
        }
        // Asleep until a job is posted: counted as idle before the last look
        // at the jobs, so that a post either finds the worker idle and wakes
        // it, or comes before that look.
        plat::LockHold hold(Lock);
        ++Idle;
        while (!Halted && Taken.load() >= Next.load()) {
            plat::ConditionWait(&Posted, &Lock);
        }
        --Idle;
    }
}

uint64_t WorkerPool::Post() {
    const uint64_t n = Next.load(std::memory_order_relaxed);
    Finished[n % Ring].store(false, std::memory_order_relaxed);
    if (!Threaded()) {
        Next.store(n + 1, std::memory_order_relaxed);
        Run(Context, n, 0);
        Finished[n % Ring].store(true, std::memory_order_relaxed);
        return n;
    }
    Next.store(n + 1);
    if (Idle.load() > 0) {
        plat::LockHold hold(Lock);
        plat::ConditionWakeOne(&Posted);
    }
    return n;
}

bool WorkerPool::Done(uint64_t n) {
    return n < Next.load(std::memory_order_relaxed) && Finished[n % Ring].load();
}

bool WorkerPool::WaitFor(uint64_t n, uint32_t milliseconds) {
    if (Done(n) || !Threaded() || n >= Next.load(std::memory_order_relaxed)) {
        return Done(n);
    }
    plat::LockHold hold(Lock);
    // Named before the last look, so that the worker that ends the job
    // either sees it named and wakes this thread, or ends it before the look.
    Awaited.store(n);
    if (!Finished[n % Ring].load() && !Halted) {
        plat::ConditionWaitFor(&Progress, &Lock, milliseconds);
    }
    Awaited.store(UINT64_MAX);
    return Done(n);
}

void WorkerPool::Stop() {
    if (Joined) {
        return;
    }
    Joined = true;
    {
        plat::LockHold hold(Lock);
        Halted = true;
        plat::ConditionWakeAll(&Posted);
    }
    for (unsigned k = 0; k < Started; ++k) {
        plat::ThreadJoin(&Threads[k]);
    }
}

SideJob::SideJob(void (*job)(void* context), void* context, bool threaded)
    : Job(job), Context(context), Threaded(threaded && plat::ThreadStart(&Thread, job, context)) {}

SideJob::~SideJob() {
    Join();
}

void SideJob::Join() {
    if (Ended) {
        return;
    }
    Ended = true;
    if (Threaded) {
        plat::ThreadJoin(&Thread);
    } else {
        Job(Context);
    }
}

} // namespace qdx
