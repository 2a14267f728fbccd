// SPDX-License-Identifier: MIT
#pragma once

// Gives back to the system what a finished burst of work leaves resident although nothing
// holds it: the pages of mapped files (TSharedFileHandle::ReleaseAllResidentPages) and the
// allocator's cached and unused pages. For a process about to wait for its user; what it
// touches again later comes back on demand.
void ReleaseIdleMemory();
