! Compiled, not run, by check_generics.cmake with -Wconversion-extra -Werror: every
! generic name must resolve for each kind of momenta, on scalars and on arrays of
! any rank mixed with scalars, and give the result kind that is assigned here
! (real(4) for real(4) momenta, real(8) otherwise), with and without _cr.  The
! calls are one text, generic_calls.inc, compiled once with the plain names and
! once with the correctly rounded ones renamed to them.
program generics_resolve
  implicit none

  call plain()
  call rounded()
  call harmonic_matrix()
  call limits()

contains

  subroutine plain()
    use ondrel, only: w3j, w6j, w9j, wcg, wracahw, wfanox, wgaunt, wgaunt_real
    include 'generic_calls.inc'
  end subroutine plain

  subroutine rounded()
    use ondrel, only: w3j => w3j_cr, w6j => w6j_cr, w9j => w9j_cr, wcg => wcg_cr, &
                      wracahw => wracahw_cr, wfanox => wfanox_cr, wgaunt => wgaunt_cr, &
                      wgaunt_real => wgaunt_real_cr
    include 'generic_calls.inc'
  end subroutine rounded

  subroutine harmonic_matrix()
    use ondrel, only: wreal_ylm_in_complex_ylm
    complex(8) :: u(-1:1, -1:1), v(9)

    call wreal_ylm_in_complex_ylm(1, u)
    call wreal_ylm_in_complex_ylm(1, v)
    call wreal_ylm_in_complex_ylm(0, u(0:0, 0:0))

    print *, u, v
  end subroutine harmonic_matrix

  ! The limit checks: a default logical for every kind of momenta, elementwise.
  subroutine limits()
    use ondrel, only: w3j_within_limits, w6j_within_limits, w9j_within_limits, &
                      wcg_within_limits, wracahw_within_limits, wfanox_within_limits, &
                      wgaunt_within_limits, wgaunt_real_within_limits
    logical :: ok, ok1(3), ok2(2, 2)
    real(4) :: r4(3)
    real(8) :: q8(2, 2)

    r4 = [0.0, 1.0, 2.0]
    q8 = 1.0d0
    ok = w3j_within_limits(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = w3j_within_limits(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = w3j_within_limits(1, 1, 0, 0, 0, 0)
    ok = w6j_within_limits(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = w6j_within_limits(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = w6j_within_limits(1, 1, 0, 0, 0, 0)
    ok = wcg_within_limits(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = wcg_within_limits(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = wcg_within_limits(1, 1, 0, 0, 0, 0)
    ok = wracahw_within_limits(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = wracahw_within_limits(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = wracahw_within_limits(1, 1, 0, 0, 0, 0)
    ok = wgaunt_within_limits(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = wgaunt_within_limits(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = wgaunt_within_limits(1, 1, 0, 0, 0, 0)
    ok = wgaunt_real_within_limits(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = wgaunt_real_within_limits(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = wgaunt_real_within_limits(1, 1, 0, 0, 0, 0)
    ok = w9j_within_limits(1.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = w9j_within_limits(1.0d0, 1.0d0, 0.0d0, 1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = w9j_within_limits(1, 1, 0, 1, 1, 0, 0, 0, 0)
    ok = wfanox_within_limits(1.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
    ok = wfanox_within_limits(1.0d0, 1.0d0, 0.0d0, 1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)
    ok = wfanox_within_limits(1, 1, 0, 1, 1, 0, 0, 0, 0)
    ok1 = w3j_within_limits(1.0, 1.0, r4, 0.0, 0.0, 0.0)
    ok1 = wgaunt_within_limits(1, 0, 1, 0, [0, 1, 2], 0)
    ok2 = w9j_within_limits(q8, 1.0d0, 0.0d0, 1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, q8)

    print *, ok, ok1, ok2
  end subroutine limits

end program generics_resolve
