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
    : Run(job), Context(context), Ring(ring), Finished(new bool[ring]()) {
    plat::LockCreate(&Lock);
    plat::ConditionCreate(&Posted);
    plat::ConditionCreate(&Progress);
    if (workers > kMostWorkers) {
        workers = kMostWorkers;
    }
    // One worker is the caller itself.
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
    plat::LockHold hold(Lock);
    for (;;) {
        while (!Halted && Taken == Next) {
            ++Idle;
            plat::ConditionWait(&Posted, &Lock);
            --Idle;
        }
        if (Halted) {
            return;
        }
        const uint64_t n = Taken++;
        plat::LockLeave(&Lock);
        Run(Context, n, worker);
        plat::LockEnter(&Lock);
        Finished[n % Ring] = true;
        if (n == Awaited) {
            plat::ConditionWakeAll(&Progress);
        }
    }
}

uint64_t WorkerPool::Post() {
    if (!Threaded()) {
        const uint64_t n = Next++;
        Finished[n % Ring] = false;
        Run(Context, n, 0);
        Finished[n % Ring] = true;
        return n;
    }
    plat::LockHold hold(Lock);
    const uint64_t n = Next++;
    Finished[n % Ring] = false;
    if (Idle > 0) {
        plat::ConditionWakeOne(&Posted);
    }
    return n;
}

bool WorkerPool::Done(uint64_t n) {
    if (!Threaded()) {
        return n < Next && Finished[n % Ring];
    }
    plat::LockHold hold(Lock);
    return n < Next && Finished[n % Ring];
}

bool WorkerPool::WaitFor(uint64_t n, uint32_t milliseconds) {
    if (!Threaded()) {
        return Done(n);
    }
    plat::LockHold hold(Lock);
    if (n < Next && !Finished[n % Ring] && !Halted) {
        Awaited = n;
        plat::ConditionWaitFor(&Progress, &Lock, milliseconds);
        Awaited = UINT64_MAX;
    }
    return n < Next && Finished[n % Ring];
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

} // namespace qdx
