// SPDX-License-Identifier: MIT
// Whole program: bytes as a course baggage, opened with its tables and interfaces, its tree
// built with the feature folders and turned into rows.
#include "fuzz_common.h"

#include "content/course.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzcli::OpenAsFile(data, size, ".bag");
    // The next input opens its own course from a clean container.
    TCourse().Clear();
    return 0;
}
