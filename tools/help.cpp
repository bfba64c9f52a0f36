// The text of ondrel --help.
#include "run.hpp"

namespace ondrel_cli {

// Holds the full text of the help option as one string constant, which run() in main.cpp writes to
// standard output unchanged when the parsed command line asks for help. The keyword extern is
// needed because a const object at namespace scope is otherwise private to its source file, and
// main.cpp could not link to it. The raw literal ends at the first closing parenthesis followed
// directly by a double quote, so that pair must not appear inside the text. Nothing here is
// computed: limits such as 1000000 digits are typed in by hand and must be edited together with
// the code that enforces them.
extern const char kHelp[] = R"(Usage:
  ondrel [OPTIONS] FAMILY ARGS...            one coefficient
  ondrel [OPTIONS] --batch [--threads N]     one request per line of standard input
  ondrel [OPTIONS] table FAMILY --max-j J    every nonzero coefficient with momenta <= J
  ondrel [OPTIONS] FAMILY NAME=VALUE...      arguments by name, in any order
  ondrel [OPTIONS] series KIND ARGS...       a whole series over the third momentum
  ondrel [OPTIONS] rotation KIND ARGS...     an element of Wigner's rotation matrices
  ondrel [OPTIONS] ylm L M THETA PHI         the spherical harmonic Y(l,m): "re im"
  ondrel [OPTIONS] real-ylm L M THETA PHI    the real spherical harmonic S(l,m)
  ondrel --help | --version

Evaluates angular-momentum coupling coefficients exactly and prints them.

Families and their arguments, in the library's order:
  3j          j1 j2 j3 m1 m2 m3            Wigner 3j symbol (j1 j2 j3; m1 m2 m3)
  6j          j1 j2 j3 j4 j5 j6            Wigner 6j symbol {j1 j2 j3; j4 j5 j6}
  9j          j1 j2 j3 j4 j5 j6 j7 j8 j9   Wigner 9j symbol, row by row
  cg          j1 m1 j2 m2 J M              Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>
  racah-w     a b c d e f                  Racah W(a b c d; e f) = (-1)^(a+b+c+d) {a b e; d c f}
  fano-x      j1 j2 j3 j4 j5 j6 j7 j8 j9   Fano X = sqrt((2j3+1)(2j6+1)(2j7+1)(2j8+1)) {9j}
  gaunt       l1 m1 l2 m2 l3 m3            integral of Y(l1,m1) Y(l2,m2) Y(l3,m3)
  gaunt-real  l1 m1 l2 m2 l3 m3            integral of S(l1,m1) S(l2,m2) S(l3,m3), real harmonics
  ylm-matrix  l                            U with S(l,m) = sum over mu of U[mu][m] Y(l,mu)

Arguments are the physical values: integers and half-integers written as 1, -3, 1/2,
-3/2, 0.5 or 1.5.  Degrees and orders of the Gaunt families and of ylm-matrix are
integers.  Arguments that break a selection rule give 0.  Arguments may instead all be
given by the names above, in any order: "ondrel cg j1=1 m1=1 j2=1 m2=0 J=1 M=1".

Output (one value per request):
  (default)        the double nearest to the exact value (rounded once, ties to even), in
                   the shortest form that reads back to the same double
  --float          the nearest float, shortest form
  --double         the nearest double (to override a --float or --exact given earlier)
  --long-double    the nearest long double (x86 80-bit), shortest form
  --fixed          with the three above: the value of the library's fixed sequence of
                   roundings instead of the nearest one
  --digits N       N significant digits, every one correct (rounded to nearest, ties to
                   even), from an MPFR evaluation with guard bits; 1 <= N <= 1000000
  --exact          the exact value in lowest terms, (a/b)*sqrt(c) with c square-free, as a
                   computer-algebra system writes it: -sqrt(3)/3, 1/9, 0; the Gaunt families
                   carry 1/sqrt(pi): sqrt(15)/(10*sqrt(pi))
  --two-j          arguments are the doubled values 2j and 2m as raw integers (the library's
                   two-j convention): "ondrel --two-j 3j 2 2 0 0 0 0" is (1 1 0; 0 0 0)
  --why            for a zero value, name on standard error the selection rule that makes
                   it zero (or say that every rule holds and the sum cancels)
Of --float, --double, --long-double, --digits N and --exact the last one given wins.

A Racah W coefficient that vanishes with an odd sign prints as -0.

ylm-matrix prints the (2l+1) x (2l+1) matrix on one line as a list of rows,
[[U[-l][-l], ..., U[-l][l]], ..., [U[l][-l], ..., U[l][l]]], rows indexed by the complex
order mu and columns by the real order m, complex entries written as 0.7071067811865476*I;
degrees up to 200.

Batch mode (--batch):
  Each line of standard input is one request, "[OPTIONS] FAMILY ARGS...", with the options
  of the command line as defaults (a line may give its own --exact, --float, --double,
  --long-double, --fixed, --digits N or --two-j); '#' starts a comment anywhere on a line.
  Each line gives exactly one line of output, in input order, written as soon as it is
  answered: the value, or an empty line for an empty or comment line or a line in error.
  "series ..." and "rotation ..." lines are answered too, the members of a series on one
  line separated by ", "; a table is not a batch line.  A line in error is reported on
  standard error as "ondrel: line N: MESSAGE"; the other lines are still answered, and the
  exit status is 2.  Lines may be up to 1048576 bytes long (without the newline and the CR
  of a CRLF end); a longer one is a line in error.
  --threads N      evaluate with up to N worker threads (default: every core), fewer when
                   the memory the lines need does not allow more

Tables (table FAMILY --max-j J):
  Lists every argument set whose momenta (and degrees) are all at most J, that passes the
  selection rules and whose value is not zero, one "ARGS VALUE" line each, as it is
  computed.  All argument sets are listed, symmetric ones included, in lexicographic order
  of the arguments in the family's own order, each running upward: momenta from 0 to J,
  projections from -j to j.  For ylm-matrix the lines are "l mu m VALUE", one per nonzero
  entry, for l = 0 .. J.  Argument sets beyond the library's limits are left out; their
  number is reported on standard error at the end.  The output options above apply;
  --threads N as for --batch.
  --fix NAME=VALUE hold the argument NAME at VALUE (repeatable): --fix j1=2 --fix m1=0
  --format F       text (default), csv (with a header naming the arguments) or json (an
                   array of objects)
  --progress       always draw the progress bar on standard error
  --no-progress    never draw it (by default it is drawn when standard error is a terminal)

Series (series KIND ARGS...), one "j3 VALUE" line per member, correctly rounded:
  3j     j1 j2 m1 m2        (j1 j2 j3; m1 m2 -m1-m2) for j3 = max(|j1-j2|, |m1+m2|) .. j1+j2
  6j     j1 j2 j4 j5 j6     {j1 j2 j3; j4 j5 j6} for j3 = max(|j1-j2|, |j4-j5|) .. min(j1+j2, j4+j5)
  cg     j1 m1 j2 m2        <j1 m1 j2 m2 | J m1+m2> for J = max(|j1-j2|, |m1+m2|) .. j1+j2
  gaunt  l1 m1 l2 m2        the Gaunt coefficient for l3 = max(|l1-l2|, |m1+m2|) .. l1+l2

Rotation matrices (rotation KIND ARGS...), d = <j m'| exp(-i beta J_y) |j m>, angles in radians:
  half-pi  j m' m                   d^j_{m'm}(pi/2), exact (--exact, --digits N as for a family)
  d        j m' m beta              d^j_{m'm}(beta), correctly rounded (--float: a float beta)
  D        j m' m alpha beta gamma  exp(-i m' alpha) d^j_{m'm}(beta) exp(-i m gamma): "re im"
  Angles are decimal or hexadecimal numbers; inf, -inf and nan are taken as they are.

Spherical harmonics (ylm l m theta phi, real-ylm l m theta phi), polar angle theta and
azimuth phi in radians, Condon-Shortley phase; each part correctly rounded:
  ylm       l m theta phi           Y(l,m)(theta, phi): "re im"
  real-ylm  l m theta phi           the real harmonic S(l,m) of the real-to-complex matrix
  --float and --long-double read the angles in that format, --digits N gives N correct
  digits; there is no --exact or --fixed form.

Limits: exactly the arguments whose evaluation would pass the library's limits (factorial
arguments up to 20020, that is about j1 + j2 + j3 <= 20019 for a 3j symbol; for the Gaunt
families also 2l + 1 <= 20011) are refused as too large before any evaluation; arguments
that break a selection rule give 0 at any size.

Exit status: 0 on success, 2 for bad input (malformed or non-half-integer number, wrong
argument count, unknown family or option, momenta too large; in batch mode, any line in
error), 1 when output cannot be written or memory runs out.

Options:
  -h, --help       this text
  --version        the version of ondrel
)";

}  // namespace ondrel_cli
