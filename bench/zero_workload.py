#!/usr/bin/env python3
"""Prints, in the workload file format, every integer 3j symbol with j1, j2, j3 < 10 and
m3 = -m1 - m2 that breaks a selection rule (a triangle or |m3| <= j3): the calls whose
value is zero before any sum is formed."""

print("# family=3j")
for j1 in range(10):
    for j2 in range(10):
        for j3 in range(10):
            for m1 in range(-j1, j1 + 1):
                for m2 in range(-j2, j2 + 1):
                    m3 = -m1 - m2
                    if abs(m3) > j3 or not abs(j1 - j2) <= j3 <= j1 + j2:
                        print(" ".join(str(2 * x) for x in (j1, j2, j3, m1, m2, m3)))
