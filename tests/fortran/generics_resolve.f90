! Compiled, not run, by check_generics.cmake with -Wconversion-extra -Werror: every
! generic name must resolve for each kind of momenta, on scalars and on arrays of
! any rank mixed with scalars, and give the result kind that is assigned here
! (real(4) for real(4) momenta, real(8) otherwise), with and without _cr.
program generics_resolve
  use ondrel
  implicit none
  real(4) :: s, s1(3), s2(2, 2), r4(3), q4(2, 2)
  real(8) :: d, d1(3), d2(2, 2), r8(3), q8(2, 2)
  integer :: j1(3), j2(2, 2)
  complex(8) :: u(-1:1, -1:1), v(9)

  r4 = [0.0, 1.0, 2.0]
  r8 = [0.0d0, 1.0d0, 2.0d0]
  j1 = [0, 1, 2]
  q4 = 1.0
  q8 = 1.0d0
  j2 = 1

  s = w3j(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
  d = w3j(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
  d = w3j(1, 1, 0, 0, 0, 0)
  s1 = w3j(1.0, 1.0, r4, 0.0, 0.0, 0.0)
  d1 = w3j(1.0d0, 1.0d0, r8, 0.0d0, 0.0d0, 0.0d0)
  d1 = w3j(1, 1, j1, 0, 0, 0)
  s2 = w3j(q4, q4, q4, 0.0, 0.0, 0.0)
  d2 = w3j(q8, 1.0d0, q8, 0.0d0, 0.0d0, 0.0d0)
  d2 = w3j(j2, j2, 0, 0, 0, 0)

  s = w6j(1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = w6j(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = w6j(1, 1, 1, 1, 1, 1)
  s1 = w6j(1.0, 1.0, r4, 1.0, 1.0, 1.0)
  d2 = w6j(q8, q8, q8, q8, q8, q8)
  d1 = w6j(1, 1, j1, 1, 1, 1)

  s = w9j(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = w9j(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = w9j(1, 1, 1, 1, 1, 1, 1, 1, 1)
  s2 = w9j(q4, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, q4)
  d1 = w9j(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, r8)
  d2 = w9j(1, 1, 1, 1, 1, 1, 1, 1, j2)

  s = wcg(0.5, 0.5, 0.5, -0.5, 1.0, 0.0)
  d = wcg(0.5d0, 0.5d0, 0.5d0, -0.5d0, 1.0d0, 0.0d0)
  d = wcg(1, 0, 1, 0, 2, 0)
  s1 = wcg(1.0, 0.0, 1.0, 0.0, r4, 0.0)
  d1 = wcg(1.0d0, 0.0d0, 1.0d0, 0.0d0, r8, 0.0d0)
  d2 = wcg(j2, 0, j2, 0, 2, 0)

  s = wracahw(1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = wracahw(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = wracahw(1, 1, 1, 1, 1, 1)
  s2 = wracahw(1.0, 1.0, 1.0, 1.0, q4, 1.0)
  d1 = wracahw(1.0d0, 1.0d0, 1.0d0, 1.0d0, r8, 1.0d0)
  d1 = wracahw(1, 1, 1, 1, j1, 1)

  s = wfanox(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = wfanox(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = wfanox(1, 1, 1, 1, 1, 1, 1, 1, 1)
  s1 = wfanox(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, r4)
  d2 = wfanox(q8, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d2 = wfanox(1, 1, 1, 1, 1, 1, 1, 1, j2)

  s = wgaunt(1.0, 0.0, 1.0, 0.0, 0.0, 0.0)
  d = wgaunt(1.0d0, 0.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0)
  d = wgaunt(1, 0, 1, 0, 0, 0)
  s1 = wgaunt(1.0, 0.0, 1.0, 0.0, r4, 0.0)
  d1 = wgaunt(1.0d0, 0.0d0, 1.0d0, 0.0d0, r8, 0.0d0)
  d1 = wgaunt(1, 0, 1, 0, j1, 0)

  s = wgaunt_real(1.0, 0.0, 1.0, 0.0, 0.0, 0.0)
  d = wgaunt_real(1.0d0, 0.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0)
  d = wgaunt_real(1, 0, 1, 0, 0, 0)
  s2 = wgaunt_real(q4, 0.0, 1.0, 0.0, 0.0, 0.0)
  d2 = wgaunt_real(1.0d0, 0.0d0, q8, 0.0d0, 0.0d0, 0.0d0)
  d2 = wgaunt_real(1, 0, j2, 0, 0, 0)

  ! The correctly rounded forms.
  s = w3j_cr(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
  d = w3j_cr(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
  d = w3j_cr(1, 1, 0, 0, 0, 0)
  s1 = w3j_cr(1.0, 1.0, r4, 0.0, 0.0, 0.0)
  d1 = w3j_cr(1.0d0, 1.0d0, r8, 0.0d0, 0.0d0, 0.0d0)
  d1 = w3j_cr(1, 1, j1, 0, 0, 0)
  s2 = w3j_cr(q4, q4, q4, 0.0, 0.0, 0.0)
  d2 = w3j_cr(q8, 1.0d0, q8, 0.0d0, 0.0d0, 0.0d0)
  d2 = w3j_cr(j2, j2, 0, 0, 0, 0)

  s = w6j_cr(1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = w6j_cr(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = w6j_cr(1, 1, 1, 1, 1, 1)
  s1 = w6j_cr(1.0, 1.0, r4, 1.0, 1.0, 1.0)
  d2 = w6j_cr(q8, q8, q8, q8, q8, q8)
  d1 = w6j_cr(1, 1, j1, 1, 1, 1)

  s = w9j_cr(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = w9j_cr(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = w9j_cr(1, 1, 1, 1, 1, 1, 1, 1, 1)
  s2 = w9j_cr(q4, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, q4)
  d1 = w9j_cr(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, r8)
  d2 = w9j_cr(1, 1, 1, 1, 1, 1, 1, 1, j2)

  s = wcg_cr(0.5, 0.5, 0.5, -0.5, 1.0, 0.0)
  d = wcg_cr(0.5d0, 0.5d0, 0.5d0, -0.5d0, 1.0d0, 0.0d0)
  d = wcg_cr(1, 0, 1, 0, 2, 0)
  s1 = wcg_cr(1.0, 0.0, 1.0, 0.0, r4, 0.0)
  d1 = wcg_cr(1.0d0, 0.0d0, 1.0d0, 0.0d0, r8, 0.0d0)
  d2 = wcg_cr(j2, 0, j2, 0, 2, 0)

  s = wracahw_cr(1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = wracahw_cr(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = wracahw_cr(1, 1, 1, 1, 1, 1)
  s2 = wracahw_cr(1.0, 1.0, 1.0, 1.0, q4, 1.0)
  d1 = wracahw_cr(1.0d0, 1.0d0, 1.0d0, 1.0d0, r8, 1.0d0)
  d1 = wracahw_cr(1, 1, 1, 1, j1, 1)

  s = wfanox_cr(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0)
  d = wfanox_cr(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d = wfanox_cr(1, 1, 1, 1, 1, 1, 1, 1, 1)
  s1 = wfanox_cr(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, r4)
  d2 = wfanox_cr(q8, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)
  d2 = wfanox_cr(1, 1, 1, 1, 1, 1, 1, 1, j2)

  s = wgaunt_cr(1.0, 0.0, 1.0, 0.0, 0.0, 0.0)
  d = wgaunt_cr(1.0d0, 0.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0)
  d = wgaunt_cr(1, 0, 1, 0, 0, 0)
  s1 = wgaunt_cr(1.0, 0.0, 1.0, 0.0, r4, 0.0)
  d1 = wgaunt_cr(1.0d0, 0.0d0, 1.0d0, 0.0d0, r8, 0.0d0)
  d1 = wgaunt_cr(1, 0, 1, 0, j1, 0)

  s = wgaunt_real_cr(1.0, 0.0, 1.0, 0.0, 0.0, 0.0)
  d = wgaunt_real_cr(1.0d0, 0.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0)
  d = wgaunt_real_cr(1, 0, 1, 0, 0, 0)
  s2 = wgaunt_real_cr(q4, 0.0, 1.0, 0.0, 0.0, 0.0)
  d2 = wgaunt_real_cr(1.0d0, 0.0d0, q8, 0.0d0, 0.0d0, 0.0d0)
  d2 = wgaunt_real_cr(1, 0, j2, 0, 0, 0)

  call wreal_ylm_in_complex_ylm(1, u)
  call wreal_ylm_in_complex_ylm(1, v)
  call wreal_ylm_in_complex_ylm(0, u(0:0, 0:0))

  print *, s, d, s1, d1, s2, d2, u, v
end program generics_resolve
