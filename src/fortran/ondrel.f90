! Fortran binding of libondrel: the coupling coefficients with real or integer
! arguments.
!
! Every momentum and projection is a real(8) or real(4) that must be an integer or
! a half-integer, or a default integer meaning j itself; each procedure doubles its
! arguments into the two-j integers of the C interface and returns the core's
! result unchanged.  An argument that is not a half-integer (within 1.0e-9 of one,
! after doubling), or whose doubled value does not fit 32 bits, gives one line on
! the error unit, saying which of the two it is, and the result 0.0.  The core
! stops the process at its limits; the X_within_limits functions tell beforehand.
!
! The procedures are spread over the files included below: ondrel_c.inc (the
! interfaces to C), ondrel_coefficients.inc, ondrel_rounded.inc (the correctly
! rounded values), ondrel_limits.inc (the checks before a call), ondrel_series.inc
! (whole series in one call), ondrel_matrix.inc, ondrel_harmonics.inc (Y and S).
module ondrel
  use, intrinsic :: iso_c_binding, only: c_int, c_long, c_float, c_double, c_double_complex, &
                                         c_char, c_null_char, c_ptr, c_f_pointer
  use, intrinsic :: iso_fortran_env, only: error_unit, int64
  implicit none
  private

  public :: to_tj, is_half_int, ondrel_version
  public :: w3j, w6j, w9j, wcg, wracahw, wfanox, wgaunt, wgaunt_real
  public :: w3j_cr, w6j_cr, w9j_cr, wcg_cr, wracahw_cr, wfanox_cr, wgaunt_cr, wgaunt_real_cr
  public :: w3j_within_limits, w6j_within_limits, w9j_within_limits, wcg_within_limits, &
            wracahw_within_limits, wfanox_within_limits, wgaunt_within_limits, &
            wgaunt_real_within_limits
  public :: w3j_series_j3, w6j_series_j3, wcg_series_j, wgaunt_series_l3
  public :: wreal_ylm_in_complex_ylm
  public :: wylm, wreal_ylm

  ! One generic name per family; the real(8) specific keeps the family's name, so
  ! programs compiled against the scalar real(8) functions still find them.
  interface w3j
    module procedure w3j, w3j_r4, w3j_int
  end interface w3j
  interface w6j
    module procedure w6j, w6j_r4, w6j_int
  end interface w6j
  interface w9j
    module procedure w9j, w9j_r4, w9j_int
  end interface w9j
  interface wcg
    module procedure wcg, wcg_r4, wcg_int
  end interface wcg
  interface wracahw
    module procedure wracahw, wracahw_r4, wracahw_int
  end interface wracahw
  interface wfanox
    module procedure wfanox, wfanox_r4, wfanox_int
  end interface wfanox
  interface wgaunt
    module procedure wgaunt, wgaunt_r4, wgaunt_int
  end interface wgaunt
  interface wgaunt_real
    module procedure wgaunt_real, wgaunt_real_r4, wgaunt_real_int
  end interface wgaunt_real

  ! The correctly rounded values, in the same three forms.
  interface w3j_cr
    module procedure w3j_cr, w3j_cr_r4, w3j_cr_int
  end interface w3j_cr
  interface w6j_cr
    module procedure w6j_cr, w6j_cr_r4, w6j_cr_int
  end interface w6j_cr
  interface w9j_cr
    module procedure w9j_cr, w9j_cr_r4, w9j_cr_int
  end interface w9j_cr
  interface wcg_cr
    module procedure wcg_cr, wcg_cr_r4, wcg_cr_int
  end interface wcg_cr
  interface wracahw_cr
    module procedure wracahw_cr, wracahw_cr_r4, wracahw_cr_int
  end interface wracahw_cr
  interface wfanox_cr
    module procedure wfanox_cr, wfanox_cr_r4, wfanox_cr_int
  end interface wfanox_cr
  interface wgaunt_cr
    module procedure wgaunt_cr, wgaunt_cr_r4, wgaunt_cr_int
  end interface wgaunt_cr
  interface wgaunt_real_cr
    module procedure wgaunt_real_cr, wgaunt_real_cr_r4, wgaunt_real_cr_int
  end interface wgaunt_real_cr

  ! Whether a call of the family returns its coefficient, in the same three forms.
  interface w3j_within_limits
    module procedure w3j_within_limits, w3j_within_limits_r4, w3j_within_limits_int
  end interface w3j_within_limits
  interface w6j_within_limits
    module procedure w6j_within_limits, w6j_within_limits_r4, w6j_within_limits_int
  end interface w6j_within_limits
  interface w9j_within_limits
    module procedure w9j_within_limits, w9j_within_limits_r4, w9j_within_limits_int
  end interface w9j_within_limits
  interface wcg_within_limits
    module procedure wcg_within_limits, wcg_within_limits_r4, wcg_within_limits_int
  end interface wcg_within_limits
  interface wracahw_within_limits
    module procedure wracahw_within_limits, wracahw_within_limits_r4, wracahw_within_limits_int
  end interface wracahw_within_limits
  interface wfanox_within_limits
    module procedure wfanox_within_limits, wfanox_within_limits_r4, wfanox_within_limits_int
  end interface wfanox_within_limits
  interface wgaunt_within_limits
    module procedure wgaunt_within_limits, wgaunt_within_limits_r4, wgaunt_within_limits_int
  end interface wgaunt_within_limits
  interface wgaunt_real_within_limits
    module procedure wgaunt_real_within_limits, wgaunt_real_within_limits_r4, &
                     wgaunt_real_within_limits_int
  end interface wgaunt_real_within_limits

  ! A rank-1 array reaches the unchecked assumed-size form, a rank-2 array the form
  ! that checks its extents.
  interface wreal_ylm_in_complex_ylm
    module procedure wreal_ylm_in_complex_ylm, wreal_ylm_in_complex_ylm_2d
  end interface wreal_ylm_in_complex_ylm

  ! The spherical harmonics: real(8) or integer degree and order.
  interface wylm
    module procedure wylm, wylm_int
  end interface wylm
  interface wreal_ylm
    module procedure wreal_ylm, wreal_ylm_int
  end interface wreal_ylm

  ! The doubled argument checks of every kind: take gives the two-j integers and
  ! the verdict, two_j also writes the line of a refused call.
  interface take
    module procedure take_r8, take_r4, take_int
  end interface take
  interface two_j
    module procedure two_j_r8, two_j_r4, two_j_int
  end interface two_j

  ! The verdicts on an argument list: every argument accepted, or the reason the
  ! first refused one is refused.
  integer, parameter :: accepted = 0, not_half_integer = 1, out_of_range = 2

  ! Doubled arguments whose nearest integer fits a 32-bit int lie strictly between
  ! these bounds; both are exact in binary64, and lround rounds their halves away
  ! from zero, out of range.
  real(c_double), parameter :: tj_low = -2147483648.5_c_double
  real(c_double), parameter :: tj_high = 2147483647.5_c_double
  real(c_double), parameter :: half_int_tolerance = 1.0e-9_c_double
  ! The integer momenta whose double fits a 32-bit int.
  integer, parameter :: j_low = -1073741824, j_high = 1073741823
  ! More than any version string's length.
  integer, parameter :: version_max = 64

  include 'ondrel_c.inc'
  include 'ondrel_harmonics_c.inc'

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

  ! The verdict on one real(8) argument: accepted when 2*x is within the tolerance
  ! of an integer that fits 32 bits; out of range when 2*x is at or beyond the
  ! limits (the infinities too); otherwise, NaN included, not a half-integer.
  pure function verdict(x) result(v)
    real(c_double), intent(in) :: x
    integer :: v
    real(c_double) :: t

    t = 2.0_c_double * x
    if (t > tj_low .and. t < tj_high) then
      if (abs(t - real(c_lround(t), c_double)) <= half_int_tolerance) then
        v = accepted
      else
        v = not_half_integer
      end if
    else if (t <= tj_low .or. t >= tj_high) then
      v = out_of_range
    else
      v = not_half_integer
    end if
  end function verdict

  ! True when x is an integer or half-integer within the tolerance.  NaN, the
  ! infinities and every x whose two-j integer would not fit 32 bits fail the
  ! range test, so to_tj never saturates for an argument that passes.
  pure function is_half_int(x) result(ok)
    real(c_double), intent(in) :: x
    logical :: ok

    ok = verdict(x) == accepted
  end function is_half_int

  ! The one line of a refused call, as one record, naming the reason v.
  subroutine reject(name, v)
    character(len=*), intent(in) :: name
    integer, intent(in) :: v

    if (v == out_of_range) then
      write (error_unit, '(A)') 'ondrel(Fortran): ' // name // ': argument out of range'
    else
      write (error_unit, '(A)') 'ondrel(Fortran): ' // name // ': argument is not a half-integer'
    end if
  end subroutine reject

  ! The two-j integers t of the momenta x, tested first to last, and the verdict
  ! on the first refused one (t is then 0).
  pure subroutine take_r8(x, t, v)
    real(c_double), intent(in) :: x(:)
    integer(c_int), intent(out) :: t(:)
    integer, intent(out) :: v
    integer :: k

    t = 0
    do k = 1, size(x)
      v = verdict(x(k))
      if (v /= accepted) return
    end do
    v = accepted
    do k = 1, size(x)
      t(k) = to_tj(x(k))
    end do
  end subroutine take_r8

  ! Every real(4) is exact in real(8), so the real(8) test decides.
  pure subroutine take_r4(x, t, v)
    real(c_float), intent(in) :: x(:)
    integer(c_int), intent(out) :: t(:)
    integer, intent(out) :: v

    call take_r8(real(x, c_double), t, v)
  end subroutine take_r4

  ! Integer momenta are j itself: only their doubles must fit 32 bits.
  pure subroutine take_int(x, t, v)
    integer, intent(in) :: x(:)
    integer(c_int), intent(out) :: t(:)
    integer, intent(out) :: v

    t = 0
    v = accepted
    if (all(x >= j_low .and. x <= j_high)) then
      t = 2 * x
    else
      v = out_of_range
    end if
  end subroutine take_int

  ! take, and at a refused argument the procedure's line and false.
  function two_j_r8(name, x, t) result(ok)
    character(len=*), intent(in) :: name
    real(c_double), intent(in) :: x(:)
    integer(c_int), intent(out) :: t(:)
    logical :: ok
    integer :: v

    call take(x, t, v)
    ok = v == accepted
    if (.not. ok) call reject(name, v)
  end function two_j_r8

  function two_j_r4(name, x, t) result(ok)
    character(len=*), intent(in) :: name
    real(c_float), intent(in) :: x(:)
    integer(c_int), intent(out) :: t(:)
    logical :: ok
    integer :: v

    call take(x, t, v)
    ok = v == accepted
    if (.not. ok) call reject(name, v)
  end function two_j_r4

  function two_j_int(name, x, t) result(ok)
    character(len=*), intent(in) :: name
    integer, intent(in) :: x(:)
    integer(c_int), intent(out) :: t(:)
    logical :: ok
    integer :: v

    call take(x, t, v)
    ok = v == accepted
    if (.not. ok) call reject(name, v)
  end function two_j_int

  ! The version of the libondrel that is loaded, such as "0.1.0".
  function ondrel_version() result(version)
    character(len=:), allocatable :: version
    character(kind=c_char), pointer :: chars(:)
    integer :: n, k

    ! The C string is short and ends in a NUL; nothing past it is read.
    call c_f_pointer(c_ondrel_version(), chars, [version_max])
    n = 0
    do while (n < version_max)
      if (chars(n + 1) == c_null_char) exit
      n = n + 1
    end do
    allocate (character(len=n) :: version)
    do k = 1, n
      version(k:k) = chars(k)
    end do
  end function ondrel_version

  include 'ondrel_coefficients.inc'
  include 'ondrel_rounded.inc'
  include 'ondrel_limits.inc'
  include 'ondrel_series.inc'
  include 'ondrel_matrix.inc'
  include 'ondrel_harmonics.inc'

end module ondrel
