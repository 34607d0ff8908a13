/*
 * Tests catch_at_job_boundary, which runs a callable and turns its outcome into a Result. A plain
 * value, a void return or the callable's own Result passes through unchanged, while any exception
 * that escapes becomes an Unexpected error. Also checks errno_text against the system's messages.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/os/result.hpp"

namespace wavelark {
namespace {

TEST(JobBoundary, ValuesAndTheWorksOwnErrorsPassThrough) {
    const auto value = catch_at_job_boundary([] { return 7; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 7);
    EXPECT_TRUE(catch_at_job_boundary([] {}));

    const auto own = catch_at_job_boundary([]() -> Result<std::string> { return fail(ErrorKind::Network, "refused"); });
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().kind, ErrorKind::Network);
    EXPECT_EQ(own.error().message, "refused");
}

TEST(JobBoundary, AnEscapingExceptionBecomesAnUnexpectedError) {
    const auto thrown = catch_at_job_boundary([]() -> Result<std::string> { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().kind, ErrorKind::Unexpected);
    EXPECT_EQ(thrown.error().message, "boom");

    // A thrown value that is not a std::exception has no message to take, so the boundary supplies
    // the fixed text "unknown failure".
    const auto odd = catch_at_job_boundary([] {
        throw 42;  // not a std::exception: no text of its own
    });
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().kind, ErrorKind::Unexpected);
    EXPECT_EQ(odd.error().message, "unknown failure");
}

// The expected texts are the usual C library messages for these codes, so this test depends on the
// platform's wording.
TEST(ErrnoText, IsTheSystemsText) {
    EXPECT_EQ(errno_text(ENOENT), "No such file or directory");
    EXPECT_EQ(errno_text(EACCES), "Permission denied");
}

}  // namespace
}  // namespace wavelark
