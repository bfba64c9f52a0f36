/* A few coupling coefficients through the installed C interface. */
#include <ondrel.h>
#include <stdio.h>

/* Momenta and projections are passed doubled: 1/2 goes in as 1, and the 2 in the 9j symbol as 4. */
int main(void) {
    printf("(1 1 0; 0 0 0)            = %.17g\n", wigner3j(2, 2, 0, 0, 0, 0));
    printf("{1 1 1; 1 1 1}            = %.17g\n", wigner6j(2, 2, 2, 2, 2, 2));
    printf("{1/2 1/2 1; 1/2 1/2 1; 1 1 2} = %.17g\n", wigner9j(1, 1, 2, 1, 1, 2, 2, 2, 4));
    printf("<1/2 1/2 1/2 -1/2 | 0 0>  = %.17g\n", clebsch_gordan(1, 1, 1, -1, 0, 0));
    printf("Gaunt(0 0, 0 0, 0 0)      = %.17g\n", gaunt(0, 0, 0, 0, 0, 0));
    /* Comes last, once no more coefficients are needed. */
    ondrel_thread_cleanup();
    return 0;
}
