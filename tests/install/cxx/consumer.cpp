// Uses the exact record, whose big integers are FLINT's: the imported target has to
// bring FLINT's header and library along.
#include <ondrel.h>

#include <cstdio>
#include <string>

int main() {
    ondrel_exact e;
    ondrel_exact_init(&e);
    wigner6j_exact(4, 4, 4, 4, 4, 4, &e);  // {2 2 2; 2 2 2} = -3/70
    char *sum = fmpz_get_str(nullptr, 10, &e.sum);
    const bool ok = std::string(sum) == "17010" && e.sum_sign == -1 &&
                    wigner6j(4, 4, 4, 4, 4, 4) == -0.04285714285714286;
    flint_free(sum);
    ondrel_exact_free(&e);
    ondrel_thread_cleanup();
    std::puts(ok ? "ok" : "wrong values");
    return ok ? 0 : 1;
}
