! Calls the generic forms and the series with momenta that must be rejected, and
! the rank-2 harmonic matrix with arrays too small for its degree.  Checks here
! that every rejected result is +0.0, that the valid elements of an array call are
! still computed, that a rejected series has no members, and that a too-small
! array is left as it was; check_stderr.cmake
! compares the lines on the error unit, whole and in order, with
! ondrel_generic_reject.err: one per rejected call or element, none for a valid one.
program ondrel_generic_reject
  use, intrinsic :: iso_c_binding, only: c_float, c_double, c_double_complex
  use, intrinsic :: iso_fortran_env, only: int32, int64
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan
  use ondrel
  implicit none

  complex(c_double_complex), parameter :: junk = (7.0_c_double, -7.0_c_double)
  integer :: bad = 0
  real(c_double) :: d(4), j1(4)
  real(c_float) :: s(2, 2), e(2, 2)
  complex(c_double_complex) :: small(-1:1, -1:0), wide(-1:0, -1:1), u3(3, 3), one(1, 1)
  complex(c_double_complex) :: big(-3:3, -3:3), none(-1:1, 0)
  real(c_double), allocatable :: values(:)
  real(c_double) :: first
  integer :: n

  ! One line per call, whatever the kind.
  call zero4(w3j(0.5, 0.5, 1.0, 0.5, -0.5, 0.25))
  call zero4(wgaunt(1.0, 0.0, 1.0, 0.0, 0.0, ieee_value(0.0_c_float, ieee_quiet_nan)))
  call zero8(w6j(1, 1, 1, 1, 1, 1073741824))
  call zero8(wfanox(1, 1, 0, 1, 1, 0, 0, 0, -1073741825))
  call zero8(wgaunt_real(2147483647, 0, 0, 0, 0, 0))
  ! The largest and smallest integers whose doubles fit pass, and break a triangle.
  call zero8(w3j(1073741823, 0, 0, 0, 0, 0))
  call zero8(w3j(-1073741824, 0, 0, 0, 0, 0))

  ! Elementwise: a line for each bad element, the good ones computed.
  j1 = [0.5_c_double, 0.25_c_double, 0.5_c_double, 0.3_c_double]
  d = wcg(j1, 0.5_c_double, 0.5_c_double, -0.5_c_double, 1.0_c_double, 0.0_c_double)
  call valid_elements(d, wcg(0.5_c_double, 0.5_c_double, 0.5_c_double, -0.5_c_double, &
                             1.0_c_double, 0.0_c_double), 'wcg')
  e = reshape([1.0, 0.25, 1.25, 1.0], [2, 2])
  s = wracahw(1.0, 1.0, 1.0, 1.0, e, 1.0)
  call zero4(s(2, 1))
  call zero4(s(1, 2))
  if (s(1, 1) == 0.0_c_float .or. s(2, 2) /= s(1, 1)) then
    write (*, '(A)') 'wracahw: the valid elements were not computed'
    bad = bad + 1
  end if
  call zero4(w9j(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0e10))

  ! The correctly rounded forms name themselves.
  call zero4(w3j_cr(0.5, 0.5, 1.0, 0.5, -0.5, 0.75))
  call zero8(wgaunt_real_cr(1, 0, 1, 0, 1073741824, 0))
  call zero8(wfanox_cr(1.0_c_double, 1.0_c_double, 1.0_c_double, 1.0_c_double, 0.3_c_double, &
                       1.0_c_double, 1.0_c_double, 1.0_c_double, 1.0_c_double))
  d = wcg_cr(j1, 0.5_c_double, 0.5_c_double, -0.5_c_double, 1.0_c_double, 0.0_c_double)
  call valid_elements(d, wcg_cr(0.5_c_double, 0.5_c_double, 0.5_c_double, -0.5_c_double, &
                                1.0_c_double, 0.0_c_double), 'wcg_cr')

  ! The series: a line with the subroutine's name, no members, nothing allocated.
  allocate (values(3))
  call w3j_series_j3(1.0_c_double, 0.25_c_double, 0.0_c_double, 0.0_c_double, values, first, n)
  call no_series('w3j_series_j3')
  call w6j_series_j3(1.0_c_double, 1.0_c_double, 1.0_c_double, 1.0_c_double, &
                     ieee_value(0.0_c_double, ieee_quiet_nan), values, first, n)
  call no_series('w6j_series_j3')
  call wcg_series_j(1.0e10_c_double, 0.0_c_double, 1.0_c_double, 0.0_c_double, values, first, n)
  call no_series('wcg_series_j')
  call wgaunt_series_l3(1.0_c_double, 0.0_c_double, 1.0_c_double, 0.3_c_double, values, first, n)
  call no_series('wgaunt_series_l3')

  ! Too small in either extent, or by far: one line each and nothing written.
  small = junk
  call wreal_ylm_in_complex_ylm(1, small)
  call untouched(small, 'rows enough, columns short')
  wide = junk
  call wreal_ylm_in_complex_ylm(1, wide)
  call untouched(wide, 'columns enough, rows short')
  u3 = junk
  call wreal_ylm_in_complex_ylm(2, u3)
  call untouched(u3, 'l = 2 into 3 x 3')
  one = junk
  call wreal_ylm_in_complex_ylm(huge(0), one)
  call untouched(one, 'the largest l')
  big = junk
  call wreal_ylm_in_complex_ylm(2, big(-2:2:2, -2:2))
  call untouched(big, 'strided section')
  call wreal_ylm_in_complex_ylm(0, none)
  ! A negative degree writes nothing and says nothing, as the core does.
  u3 = junk
  call wreal_ylm_in_complex_ylm(-1, u3)
  call untouched(u3, 'l = -1')
  call wreal_ylm_in_complex_ylm(-1, none)

  if (bad /= 0) error stop 1

contains

  include 'zero8.inc'

  ! d from the momenta j1 above: the rejected elements 2 and 4 are +0.0, the valid
  ! 1 and 3 the scalar call's nonzero value.
  subroutine valid_elements(d, scalar, what)
    real(c_double), intent(in) :: d(4), scalar
    character(len=*), intent(in) :: what
    call zero8(d(2))
    call zero8(d(4))
    if (d(1) /= scalar .or. d(1) == 0.0_c_double .or. d(3) /= d(1)) then
      write (*, '(A)') what // ': the valid elements were not computed'
      bad = bad + 1
    end if
  end subroutine valid_elements

  subroutine zero4(w)
    real(c_float), intent(in) :: w
    if (transfer(w, 0_int32) /= 0_int32) then
      write (*, '(A, ES17.8)') 'rejected real(4) call returned ', w
      bad = bad + 1
    end if
  end subroutine zero4

  subroutine no_series(what)
    character(len=*), intent(in) :: what
    if (n /= 0 .or. allocated(values) .or. first /= 0.0_c_double) then
      write (*, '(A)') what // ': a rejected series has members'
      bad = bad + 1
    end if
  end subroutine no_series

  subroutine untouched(u, what)
    complex(c_double_complex), intent(in) :: u(:, :)
    character(len=*), intent(in) :: what
    if (any(u /= junk)) then
      write (*, '(A)') 'too-small array written: ' // what
      bad = bad + 1
    end if
  end subroutine untouched

end program ondrel_generic_reject
