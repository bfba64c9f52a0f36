/* The floor of the Python package's array calls: a plain C loop over wigner3j_cr on the
 * symbols of a workload file, repeated TILES times in memory as the array call sees them,
 * in ns per symbol (best of several passes).
 *   python_c_loop FILE [PASSES [TILES]] */
#include <ondrel.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: python_c_loop FILE [PASSES]\n");
        return 2;
    }
    FILE *f = fopen(argv[1], "r");
    if (f == NULL) {
        perror(argv[1]);
        return 2;
    }
    size_t n = 0, cap = 1024;
    int *a = malloc(cap * 6 * sizeof *a);
    char line[512];
    while (a != NULL && fgets(line, sizeof line, f) != NULL) {
        int *r = a + 6 * n;
        if (line[0] == '#' ||
            sscanf(line, "%d %d %d %d %d %d", r, r + 1, r + 2, r + 3, r + 4, r + 5) != 6)
            continue;
        if (++n == cap) a = realloc(a, (cap *= 2) * 6 * sizeof *a);
    }
    fclose(f);
    if (a == NULL || n == 0) return 2;
    const int passes = argc > 2 ? atoi(argv[2]) : 50;
    const size_t tiles = argc > 3 ? (size_t)atoi(argv[3]) : 1;
    a = realloc(a, tiles * n * 6 * sizeof *a);
    if (a == NULL || tiles == 0) return 2;
    for (size_t t = 1; t < tiles; ++t)
        for (size_t i = 0; i < 6 * n; ++i) a[6 * n * t + i] = a[i];
    n *= tiles;
    double best = 1e30, sink = 0;
    for (int p = 0; p < passes; ++p) {
        const double t0 = now();
        for (size_t i = 0; i < n; ++i) {
            const int *r = a + 6 * i;
            sink += wigner3j_cr(r[0], r[1], r[2], r[3], r[4], r[5]);
        }
        const double t = now() - t0;
        if (t < best) best = t;
    }
    printf("%.2f ns %zu symbols %g\n", 1e9 * best / (double)n, n, sink);
    ondrel_thread_cleanup();
    free(a);
    return 0;
}
