// The header's version macros and the library's ondrel_version() against the
// project version the build was configured with.
#include <ondrel.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The macros are plain integer constants, usable by the preprocessor.
#if !(ONDREL_VERSION_MAJOR >= 0 && ONDREL_VERSION_MINOR >= 0 && ONDREL_VERSION_PATCH >= 0)
#error "ONDREL_VERSION_* are not preprocessor integers"
#endif

TEST(Version, HeaderMacrosAreTheProjectVersion) {
    EXPECT_EQ(ONDREL_VERSION_MAJOR, ONDREL_TEST_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(ONDREL_VERSION_MINOR, ONDREL_TEST_PROJECT_VERSION_MINOR);
    EXPECT_EQ(ONDREL_VERSION_PATCH, ONDREL_TEST_PROJECT_VERSION_PATCH);
}

TEST(Version, LibraryVersionIsTheProjectVersion) {
    ASSERT_NE(ondrel_version(), nullptr);
    EXPECT_EQ(std::string(ondrel_version()), ONDREL_TEST_PROJECT_VERSION);
    EXPECT_EQ(std::string(ondrel_version()), std::to_string(ONDREL_VERSION_MAJOR) + "." +
                                                 std::to_string(ONDREL_VERSION_MINOR) + "." +
                                                 std::to_string(ONDREL_VERSION_PATCH));
    EXPECT_EQ(ondrel_version(), ondrel_version());  // one static string
}

}  // namespace
