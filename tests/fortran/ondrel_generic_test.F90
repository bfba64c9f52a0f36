! The coefficient functions of the module against the fixed-sequence results of
! the core: w3j ... wgaunt_real against wigner3j ... gaunt_real and their _f forms.
#define W3J w3j
#define W6J w6j
#define W9J w9j
#define WCG wcg
#define WRACAHW wracahw
#define WFANOX wfanox
#define WGAUNT wgaunt
#define WGAUNT_REAL wgaunt_real
#define WIGNER3J wigner3j
#define WIGNER3J_F wigner3j_f
#define WIGNER6J wigner6j
#define WIGNER6J_F wigner6j_f
#define WIGNER9J wigner9j
#define WIGNER9J_F wigner9j_f
#define CLEBSCH_GORDAN clebsch_gordan
#define CLEBSCH_GORDAN_F clebsch_gordan_f
#define RACAH_W racah_w
#define RACAH_W_F racah_w_f
#define FANO_X fano_x
#define FANO_X_F fano_x_f
#define GAUNT gaunt
#define GAUNT_F gaunt_f
#define GAUNT_REAL gaunt_real
#define GAUNT_REAL_F gaunt_real_f
#define ROUNDED .false.
program ondrel_generic_test
#include "coefficient_checks.inc"
end program ondrel_generic_test
