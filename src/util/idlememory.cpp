// SPDX-License-Identifier: MIT
#include "util/idlememory.h"

#include "util/sharedfilestream.h"

#include <cstddef>

// jemalloc's control interface when the program is linked with it; a null address otherwise
// (sanitizer builds, the C library's allocator).
extern "C" int mallctl(const char *name, void *oldp, size_t *oldlenp, void *newp, size_t newlen)
    __attribute__((weak));

void ReleaseIdleMemory()
{
    TSharedFileHandle::ReleaseAllResidentPages();
    if (!mallctl)
        return;
    // This thread's cached blocks go back to their arena first, so that their pages can go
    // too; then every arena returns its unused pages ("arena.<MALLCTL_ARENAS_ALL>.purge").
    mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
    mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}
