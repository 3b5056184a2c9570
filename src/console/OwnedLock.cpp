/*
 * Pairs a platform lock with its holder's id, which is written only while the lock is held.
 */
#include "console/OwnedLock.h"

OwnedLock::OwnedLock() {
    plat::LockCreate(&Section);
}

OwnedLock::~OwnedLock() {
    plat::LockDestroy(&Section);
}

void OwnedLock::Enter() {
    plat::LockEnter(&Section);
    Holder = plat::CurrentThreadId();
}

void OwnedLock::Leave() {
    // Cleared before leaving; afterwards it could erase the next holder's id.
    Holder = 0;
    plat::LockLeave(&Section);
}
