// SPDX-License-Identifier: MIT
#include "support/testprocessfolders.h"

#include <gtest/gtest.h>

// The main of the test programs without an application object of their own.
int main(int argc, char **argv)
{
    PrepareTestProcessFolders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
