! Calls each coefficient procedure with arguments that are not half-integers and
! checks the result is +0.0.  The lines written on the error unit are compared,
! whole and in order, by check_messages.cmake; a valid call in between must add
! none, and a call with several bad arguments writes its line once.
program ondrel_reject
  use, intrinsic :: iso_c_binding, only: c_double
  use, intrinsic :: iso_fortran_env, only: int64
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan, &
                                           ieee_positive_inf, ieee_negative_inf
  use ondrel
  implicit none

  real(c_double) :: nan, inf, r(9)
  integer :: bad = 0

  nan = ieee_value(0.0_c_double, ieee_quiet_nan)
  inf = ieee_value(0.0_c_double, ieee_positive_inf)

  call zero8(w3j(0.5_c_double, 0.5_c_double, 1.0_c_double, 0.5_c_double, -0.5_c_double, &
                 0.25_c_double))
  call zero8(w6j(0.25_c_double, 1.0_c_double, 1.0_c_double, 1.0_c_double, 1.0_c_double, &
                 1.0_c_double))
  r = 1.0_c_double
  r(5) = nan
  call zero8(w9j(r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9)))
  call zero8(wcg(1.0_c_double, 0.0_c_double, 1.0_c_double, 0.0_c_double, 1.0_c_double, inf))
  call zero8(wracahw(1.0_c_double, 1.0_c_double, 1.0_c_double, 1.0_c_double, &
                     1.5_c_double + 1.0e-6_c_double, 1.0_c_double))
  r = 1.0_c_double
  r(9) = 1.0e10_c_double
  call zero8(wfanox(r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9)))
  call zero8(wgaunt(-1.0e300_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                    0.0_c_double, 0.0_c_double))
  call zero8(wgaunt_real(1.0_c_double, 0.0_c_double, 1.0_c_double, &
                         ieee_value(0.0_c_double, ieee_negative_inf), 0.0_c_double, &
                         0.0_c_double))
  ! Valid, with an offset inside the tolerance: no line.
  if (w3j(1.0_c_double, 1.0_c_double, 1.0e-12_c_double, 0.0_c_double, 0.0_c_double, &
          0.0_c_double) == 0.0_c_double) then
    write (*, '(A)') 'valid w3j call returned 0'
    bad = bad + 1
  end if
  ! Every argument bad: still one line, for the first.
  call zero8(w3j(0.3_c_double, nan, inf, -inf, 0.25_c_double, 1.0e10_c_double))
  call zero8(w6j(2.0_c_double**30, 0.25_c_double, nan, 1.0_c_double, 1.0_c_double, &
                 1.0_c_double))
  r = 1.0_c_double
  r(2) = huge(1.0_c_double)
  r(3) = 0.3_c_double
  call zero8(w9j(r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9)))

  if (bad /= 0) error stop 1

contains

  include 'zero8.inc'

end program ondrel_reject
