// The entry frame leaves the converted exact value in the thread's workspace.
//
// The 3j family is referenced weakly, so this file links before that family
// is part of the library and skips until it is.
#include <ondrel.h>

#include <gtest/gtest.h>

#include "support/threads.hpp"

#include <cmath>
#include <thread>

#pragma weak wigner3j

namespace {

using namespace support;

TEST(ScratchEntryTest, WorkspaceHoldsTheLastExactValue) {
    if (&wigner3j == nullptr) GTEST_SKIP() << "the 3j family is not in this build";
    on_thread([] {
        const double value = wigner3j(2, 2, 0, 0, 0, 0);
        EXPECT_NEAR(value, -1.0 / std::sqrt(3.0), 4e-16);
        const ondrel_exact &e = ondrel_scratch_acquire()->exact;
        EXPECT_EQ(e.is_zero, 0);
        EXPECT_EQ(e.phase, -1);
        EXPECT_EQ(e.sum_sign, 1);
        EXPECT_TRUE(fmpz_is_one(&e.sum));
        // (num / den)^2 * root_num / root_den = 1/3, whatever factors the fields share.
        fmpz_t lhs, rhs;
        fmpz_init(lhs);
        fmpz_init(rhs);
        fmpz_mul(lhs, &e.num, &e.num);
        fmpz_mul(lhs, lhs, &e.root_num);
        fmpz_mul_ui(lhs, lhs, 3);
        fmpz_mul(rhs, &e.den, &e.den);
        fmpz_mul(rhs, rhs, &e.root_den);
        EXPECT_TRUE(fmpz_equal(lhs, rhs));
        EXPECT_GT(fmpz_sgn(rhs), 0);
        fmpz_clear(lhs);
        fmpz_clear(rhs);
        EXPECT_EQ(ondrel_exact_to_double(&e), value);

        // The next entry point replaces it.
        wigner3j(2, 2, 2, 0, 0, 0);
        EXPECT_EQ(ondrel_scratch_acquire()->exact.is_zero, 1);
    });
}

}  // namespace
