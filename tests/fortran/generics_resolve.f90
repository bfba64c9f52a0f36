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

end program generics_resolve
