// Huge pages held back while a run is small: let in past a few megabytes read or before another
// program starts, and a hold the program found in place (its parent's) is never lifted.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "base/HugePages.h"

using namespace lorvane;

namespace {

bool held() { return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1; }

TEST(HugePages, HeldBackUntilTheRunIsBigAndAParentsHoldStays) {
    ASSERT_FALSE(held()) << "the test process started with huge pages held back";
    holdHugePagesBack();
    EXPECT_TRUE(held());
    noteBytesRead(1u << 20);
    EXPECT_TRUE(held()) << "let in after one megabyte";
    noteBytesRead(32u << 20);
    EXPECT_FALSE(held());

    holdHugePagesBack();
    letHugePagesIn();  // before starting another program
    EXPECT_FALSE(held());

    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);  // as a parent would leave it
    holdHugePagesBack();
    noteBytesRead(64u << 20);
    letHugePagesIn();
    EXPECT_TRUE(held()) << "a hold this program did not make was lifted";
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
}

}  // namespace
