! Fortran binding of libondrel: the coupling coefficients with real arguments.
!
! Every momentum and projection is an ordinary real(8) that must be an integer or
! a half-integer; each procedure doubles its arguments into the two-j integers of
! the C interface and returns the core's double-precision result unchanged.  An
! argument that is not a half-integer (within 1.0e-9 of one, after doubling) gives
! one line on the error unit and the result 0.0.
module ondrel
  use, intrinsic :: iso_c_binding, only: c_int, c_long, c_double, c_double_complex
  implicit none
  private

  public :: to_tj, is_half_int
  public :: w3j, w6j, w9j, wcg, wracahw, wfanox, wgaunt, wgaunt_real
  public :: wreal_ylm_in_complex_ylm

  ! Doubled arguments whose nearest integer fits a 32-bit int lie strictly between
  ! these bounds; both are exact in binary64, and lround rounds their halves away
  ! from zero, out of range.
  real(c_double), parameter :: tj_low = -2147483648.5_c_double
  real(c_double), parameter :: tj_high = 2147483647.5_c_double
  real(c_double), parameter :: half_int_tolerance = 1.0e-9_c_double

  interface
    pure function c_lround(x) bind(C, name="lround")
      import :: c_long, c_double
      real(c_double), value :: x
      integer(c_long) :: c_lround
    end function c_lround

    function c_wigner3j(tj1, tj2, tj3, tm1, tm2, tm3) bind(C, name="wigner3j")
      import :: c_int, c_double
      integer(c_int), value :: tj1, tj2, tj3, tm1, tm2, tm3
      real(c_double) :: c_wigner3j
    end function c_wigner3j

    function c_wigner6j(tj1, tj2, tj3, tj4, tj5, tj6) bind(C, name="wigner6j")
      import :: c_int, c_double
      integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6
      real(c_double) :: c_wigner6j
    end function c_wigner6j

    function c_wigner9j(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9) &
        bind(C, name="wigner9j")
      import :: c_int, c_double
      integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9
      real(c_double) :: c_wigner9j
    end function c_wigner9j

    function c_clebsch_gordan(tj1, tm1, tj2, tm2, tj, tm) bind(C, name="clebsch_gordan")
      import :: c_int, c_double
      integer(c_int), value :: tj1, tm1, tj2, tm2, tj, tm
      real(c_double) :: c_clebsch_gordan
    end function c_clebsch_gordan

    function c_racah_w(ta, tb, tc, td, te, tf) bind(C, name="racah_w")
      import :: c_int, c_double
      integer(c_int), value :: ta, tb, tc, td, te, tf
      real(c_double) :: c_racah_w
    end function c_racah_w

    function c_fano_x(tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9) bind(C, name="fano_x")
      import :: c_int, c_double
      integer(c_int), value :: tj1, tj2, tj3, tj4, tj5, tj6, tj7, tj8, tj9
      real(c_double) :: c_fano_x
    end function c_fano_x

    function c_gaunt(tl1, tm1, tl2, tm2, tl3, tm3) bind(C, name="gaunt")
      import :: c_int, c_double
      integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
      real(c_double) :: c_gaunt
    end function c_gaunt

    function c_gaunt_real(tl1, tm1, tl2, tm2, tl3, tm3) bind(C, name="gaunt_real")
      import :: c_int, c_double
      integer(c_int), value :: tl1, tm1, tl2, tm2, tl3, tm3
      real(c_double) :: c_gaunt_real
    end function c_gaunt_real

    subroutine c_real_ylm_in_complex_ylm(l, u) bind(C, name="ondrel_real_ylm_in_complex_ylm")
      import :: c_int, c_double_complex
      integer(c_int), value :: l
      complex(c_double_complex) :: u(*)
    end subroutine c_real_ylm_in_complex_ylm
  end interface

contains

  ! The two-j integer of x: the nearest integer to 2*x, halves away from zero.
  ! lround is only called where its result is defined and fits 32 bits; outside
  ! that range the result saturates, and NaN gives 0.
  pure function to_tj(x) result(tj)
    real(c_double), intent(in) :: x
    integer :: tj
    real(c_double) :: t

    t = 2.0_c_double * x
    if (t > tj_low .and. t < tj_high) then
      tj = int(c_lround(t))
    else if (t >= tj_high) then
      tj = huge(tj)
    else if (t <= tj_low) then
      tj = -huge(tj) - 1
    else
      tj = 0
    end if
  end function to_tj

  ! True when x is an integer or half-integer within the tolerance.  NaN, the
  ! infinities and every x whose two-j integer would not fit 32 bits fail the
  ! range test, so to_tj never saturates for an argument that passes.
  pure function is_half_int(x) result(ok)
    real(c_double), intent(in) :: x
    logical :: ok
    real(c_double) :: t

    t = 2.0_c_double * x
    if (t > tj_low .and. t < tj_high) then
      ok = abs(t - real(c_lround(t), c_double)) <= half_int_tolerance
    else
      ok = .false.
    end if
  end function is_half_int

  ! Checks the arguments first to last; on the first failure writes the caller's
  ! message as one record on the error unit and returns false.
  function accept(message, x) result(ok)
    character(len=*), intent(in) :: message
    real(c_double), intent(in) :: x(:)
    logical :: ok
    integer :: k

    ok = .true.
    do k = 1, size(x)
      if (.not. is_half_int(x(k))) then
        write (0, '(A)') message
        ok = .false.
        return
      end if
    end do
  end function accept

  function w3j(j1, j2, j3, m1, m2, m3) result(w)
    real(c_double), intent(in) :: j1, j2, j3, m1, m2, m3
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): w3j: argument is not a half-integer', &
               [j1, j2, j3, m1, m2, m3])) &
      w = c_wigner3j(to_tj(j1), to_tj(j2), to_tj(j3), to_tj(m1), to_tj(m2), to_tj(m3))
  end function w3j

  function w6j(j1, j2, j3, j4, j5, j6) result(w)
    real(c_double), intent(in) :: j1, j2, j3, j4, j5, j6
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): w6j: argument is not a half-integer', &
               [j1, j2, j3, j4, j5, j6])) &
      w = c_wigner6j(to_tj(j1), to_tj(j2), to_tj(j3), to_tj(j4), to_tj(j5), to_tj(j6))
  end function w6j

  function w9j(j1, j2, j3, j4, j5, j6, j7, j8, j9) result(w)
    real(c_double), intent(in) :: j1, j2, j3, j4, j5, j6, j7, j8, j9
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): w9j: argument is not a half-integer', &
               [j1, j2, j3, j4, j5, j6, j7, j8, j9])) &
      w = c_wigner9j(to_tj(j1), to_tj(j2), to_tj(j3), to_tj(j4), to_tj(j5), &
                     to_tj(j6), to_tj(j7), to_tj(j8), to_tj(j9))
  end function w9j

  function wcg(j1, m1, j2, m2, j, m) result(w)
    real(c_double), intent(in) :: j1, m1, j2, m2, j, m
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): wcg: argument is not a half-integer', &
               [j1, m1, j2, m2, j, m])) &
      w = c_clebsch_gordan(to_tj(j1), to_tj(m1), to_tj(j2), to_tj(m2), to_tj(j), to_tj(m))
  end function wcg

  function wracahw(a, b, c, d, e, f) result(w)
    real(c_double), intent(in) :: a, b, c, d, e, f
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): wracahw: argument is not a half-integer', &
               [a, b, c, d, e, f])) &
      w = c_racah_w(to_tj(a), to_tj(b), to_tj(c), to_tj(d), to_tj(e), to_tj(f))
  end function wracahw

  function wfanox(j1, j2, j3, j4, j5, j6, j7, j8, j9) result(w)
    real(c_double), intent(in) :: j1, j2, j3, j4, j5, j6, j7, j8, j9
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): wfanox: argument is not a half-integer', &
               [j1, j2, j3, j4, j5, j6, j7, j8, j9])) &
      w = c_fano_x(to_tj(j1), to_tj(j2), to_tj(j3), to_tj(j4), to_tj(j5), &
                   to_tj(j6), to_tj(j7), to_tj(j8), to_tj(j9))
  end function wfanox

  function wgaunt(l1, m1, l2, m2, l3, m3) result(w)
    real(c_double), intent(in) :: l1, m1, l2, m2, l3, m3
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): wgaunt: argument is not a half-integer', &
               [l1, m1, l2, m2, l3, m3])) &
      w = c_gaunt(to_tj(l1), to_tj(m1), to_tj(l2), to_tj(m2), to_tj(l3), to_tj(m3))
  end function wgaunt

  function wgaunt_real(l1, m1, l2, m2, l3, m3) result(w)
    real(c_double), intent(in) :: l1, m1, l2, m2, l3, m3
    real(c_double) :: w

    w = 0.0_c_double
    if (accept('ondrel(Fortran): wgaunt_real: argument is not a half-integer', &
               [l1, m1, l2, m2, l3, m3])) &
      w = c_gaunt_real(to_tj(l1), to_tj(m1), to_tj(l2), to_tj(m2), to_tj(l3), to_tj(m3))
  end function wgaunt_real

  ! Fills u, declared by the caller as u(-l:l, -l:l), with the coefficient of
  ! Y(l,mu) in the real harmonic S(l,m) at u(m, mu); nothing is written for l < 0.
  subroutine wreal_ylm_in_complex_ylm(l, u)
    integer, intent(in) :: l
    complex(c_double_complex), intent(inout) :: u(*)

    call c_real_ylm_in_complex_ylm(l, u)
  end subroutine wreal_ylm_in_complex_ylm

end module ondrel
