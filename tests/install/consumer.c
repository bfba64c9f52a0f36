/* A C program built with the flags of ondrel.pc only. */
#include <ondrel.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    int ok = wigner3j(2, 2, 0, 0, 0, 0) == -0.5773502691896257;
    ok = ok && fabs(gaunt(0, 0, 0, 0, 0, 0) - 0.28209479177387814) < 1e-16;

    mpfr_t x;
    mpfr_init2(x, 200);
    clebsch_gordan_mpfr(x, 1, 1, 1, -1, 0, 0, MPFR_RNDN); /* 1/sqrt(2) */
    mpfr_sqr(x, x, MPFR_RNDN);
    mpfr_mul_2ui(x, x, 1, MPFR_RNDN);
    mpfr_sub_ui(x, x, 1, MPFR_RNDN);
    ok = ok && (mpfr_zero_p(x) || mpfr_get_exp(x) < -190);
    mpfr_clear(x);

    /* The installed header and library come from one build: one version. */
    char version[64];
    snprintf(version, sizeof version, "%d.%d.%d", ONDREL_VERSION_MAJOR, ONDREL_VERSION_MINOR,
             ONDREL_VERSION_PATCH);
    ok = ok && strcmp(ondrel_version(), version) == 0;

    ondrel_thread_cleanup();
    puts(ok ? "ok" : "wrong values");
    return ok ? 0 : 1;
}
