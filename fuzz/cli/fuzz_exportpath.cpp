// SPDX-License-Identifier: MIT
// Whole program: bytes as a plan archive (they begin with "PK") or as a plan document, opened
// with the demo course the way the export opens them, grouped, sorted and turned into rows.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const bool archive = size >= 2 && data[0] == 'P' && data[1] == 'K';
    fuzzcli::OpenAsFile(data, size, archive ? ".zip" : ".xml");
    return 0;
}
