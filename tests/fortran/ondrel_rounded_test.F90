! The correctly rounded coefficient functions of the module against those of the
! core: w3j_cr ... wgaunt_real_cr against wigner3j_cr ... gaunt_real_cr and their
! _cr_f forms.
#define W3J w3j_cr
#define W6J w6j_cr
#define W9J w9j_cr
#define WCG wcg_cr
#define WRACAHW wracahw_cr
#define WFANOX wfanox_cr
#define WGAUNT wgaunt_cr
#define WGAUNT_REAL wgaunt_real_cr
#define WIGNER3J wigner3j_cr
#define WIGNER3J_F wigner3j_cr_f
#define WIGNER6J wigner6j_cr
#define WIGNER6J_F wigner6j_cr_f
#define WIGNER9J wigner9j_cr
#define WIGNER9J_F wigner9j_cr_f
#define CLEBSCH_GORDAN clebsch_gordan_cr
#define CLEBSCH_GORDAN_F clebsch_gordan_cr_f
#define RACAH_W racah_w_cr
#define RACAH_W_F racah_w_cr_f
#define FANO_X fano_x_cr
#define FANO_X_F fano_x_cr_f
#define GAUNT gaunt_cr
#define GAUNT_F gaunt_cr_f
#define GAUNT_REAL gaunt_real_cr
#define GAUNT_REAL_F gaunt_real_cr_f
#define ROUNDED .true.
program ondrel_rounded_test
#include "coefficient_checks.inc"
end program ondrel_rounded_test
