#include <gtest/gtest.h>

// The library's tests start threads; death tests must re-execute the binary
// instead of forking a multi-threaded process.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
