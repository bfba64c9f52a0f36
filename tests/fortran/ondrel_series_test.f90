! Checks the series subroutines: the member count and first momentum against the
! core's own count, every member bit for bit against the single correctly rounded
! call of its own arguments, and the empty and beyond-the-limit results (n = 0 or
! -1, values unallocated, the first momentum 0).
program ondrel_series_test
  use, intrinsic :: iso_c_binding, only: c_int, c_float, c_double, c_ptr, c_null_ptr
  use, intrinsic :: iso_fortran_env, only: int32, int64
  use ondrel
  implicit none

  include 'core_c.inc'

  ! The core's series, asked for their count only.
  interface
    function wigner3j_series_j3_cr(tj1, tj2, tm1, tm2, out, cap, first) bind(C)
      import :: c_int, c_ptr
      integer(c_int), value :: tj1, tj2, tm1, tm2, cap
      type(c_ptr), value :: out
      integer(c_int) :: first, wigner3j_series_j3_cr
    end function wigner3j_series_j3_cr
    function wigner6j_series_j3_cr(tj1, tj2, tj4, tj5, tj6, out, cap, first) bind(C)
      import :: c_int, c_ptr
      integer(c_int), value :: tj1, tj2, tj4, tj5, tj6, cap
      type(c_ptr), value :: out
      integer(c_int) :: first, wigner6j_series_j3_cr
    end function wigner6j_series_j3_cr
    function clebsch_gordan_series_j_cr(tj1, tm1, tj2, tm2, out, cap, first) bind(C)
      import :: c_int, c_ptr
      integer(c_int), value :: tj1, tm1, tj2, tm2, cap
      type(c_ptr), value :: out
      integer(c_int) :: first, clebsch_gordan_series_j_cr
    end function clebsch_gordan_series_j_cr
    function gaunt_series_l3_cr(tl1, tm1, tl2, tm2, out, cap, first) bind(C)
      import :: c_int, c_ptr
      integer(c_int), value :: tl1, tm1, tl2, tm2, cap
      type(c_ptr), value :: out
      integer(c_int) :: first, gaunt_series_l3_cr
    end function gaunt_series_l3_cr
    subroutine ondrel_thread_cleanup() bind(C)
    end subroutine ondrel_thread_cleanup
  end interface

  ! Doubled arguments, in the order of each subroutine, and what the series holds:
  ! 1, members, some nonzero; 2, members, all zero; 0, no members; -1, beyond a
  ! limit.  Half-integers, m at the edges, zeros inside a series, large j.
  type :: row
    integer :: t(5)
    integer :: kind
  end type row
  type(row), parameter :: rows3j(*) = [ &
    row([2, 2, 0, 0, 0], 1), row([1, 1, 1, -1, 0], 1), row([3, 5, -1, 3, 0], 1), &
    row([9, 4, 3, -2, 0], 1), row([40, 38, 0, 0, 0], 1), row([101, 99, 1, -1, 0], 1), &
    row([200, 160, 20, -40, 0], 1), row([6, 6, 6, 6, 0], 1), &
    row([4, 2, 6, 0, 0], 0), row([3, 2, 0, 0, 0], 0), row([20000, 20000, 0, 0, 0], -1)]
  type(row), parameter :: rows6j(*) = [ &
    row([2, 2, 2, 2, 2], 1), row([4, 6, 4, 6, 4], 1), row([3, 5, 4, 2, 3], 1), &
    row([40, 38, 36, 42, 20], 1), row([2, 2, 2, 2, 10], 2), row([101, 99, 60, 80, 41], 1), &
    row([2, 2, 20, 2, 2], 0), row([2, 3, 2, 2, 2], 0), &
    row([20000, 20000, 20000, 20000, 20000], -1)]
  type(row), parameter :: rowscg(*) = [ &
    row([1, 1, 1, -1, 0], 1), row([2, 0, 2, 0, 0], 1), row([9, 3, 4, -2, 0], 1), &
    row([101, 1, 99, -1, 0], 1), row([6, 6, 6, 6, 0], 1), row([60, -20, 44, 30, 0], 1), &
    row([4, 6, 2, 0, 0], 0), row([20000, 0, 20000, 0, 0], -1)]
  type(row), parameter :: rowsgaunt(*) = [ &
    row([2, 0, 2, 0, 0], 1), row([4, 2, 6, -2, 0], 1), row([8, 4, 6, 4, 0], 1), &
    row([40, -20, 38, 10, 0], 1), row([200, 10, 180, -30, 0], 1), &
    row([4, 6, 2, 0, 0], 0), row([30000, 0, 30000, 0, 0], -1)]

  integer :: failures = 0, k

  do k = 1, size(rows3j)
    call check(1, rows3j(k))
  end do
  do k = 1, size(rows6j)
    call check(2, rows6j(k))
  end do
  do k = 1, size(rowscg)
    call check(3, rowscg(k))
  end do
  do k = 1, size(rowsgaunt)
    call check(4, rowsgaunt(k))
  end do
  call check_reallocation()
  call ondrel_thread_cleanup()

  if (failures /= 0) then
    write (0, '(I0, A)') failures, ' check(s) failed'
    error stop 1
  end if

contains

  subroutine fail(what, r)
    character(len=*), intent(in) :: what
    type(row), intent(in) :: r
    write (0, '(A, *(1X, I0))') 'FAIL: ' // what // ' at two-j', r%t
    failures = failures + 1
  end subroutine fail

  ! The series of family f for the doubled arguments r%t, through the module.
  subroutine series(f, r, values, first, n)
    integer, intent(in) :: f
    type(row), intent(in) :: r
    real(c_double), allocatable, intent(out) :: values(:)
    real(c_double), intent(out) :: first
    integer, intent(out) :: n
    real(c_double) :: x(5)

    x = 0.5_c_double * real(r%t, c_double)
    select case (f)
    case (1); call w3j_series_j3(x(1), x(2), x(3), x(4), values, first, n)
    case (2); call w6j_series_j3(x(1), x(2), x(3), x(4), x(5), values, first, n)
    case (3); call wcg_series_j(x(1), x(2), x(3), x(4), values, first, n)
    case default; call wgaunt_series_l3(x(1), x(2), x(3), x(4), values, first, n)
    end select
  end subroutine series

  ! The core's count and doubled first momentum.
  subroutine core_count(f, t, n, first)
    integer, intent(in) :: f, t(5)
    integer, intent(out) :: n, first

    first = -12345
    select case (f)
    case (1); n = wigner3j_series_j3_cr(t(1), t(2), t(3), t(4), c_null_ptr, 0, first)
    case (2); n = wigner6j_series_j3_cr(t(1), t(2), t(3), t(4), t(5), c_null_ptr, 0, first)
    case (3); n = clebsch_gordan_series_j_cr(t(1), t(2), t(3), t(4), c_null_ptr, 0, first)
    case default; n = gaunt_series_l3_cr(t(1), t(2), t(3), t(4), c_null_ptr, 0, first)
    end select
  end subroutine core_count

  ! The single correctly rounded call of member k (running momentum doubled: tk).
  function single(f, t, tk) result(d)
    integer, intent(in) :: f, t(5), tk
    real(c_double) :: d
    select case (f)
    case (1); d = wigner3j_cr(t(1), t(2), tk, t(3), t(4), -t(3) - t(4))
    case (2); d = wigner6j_cr(t(1), t(2), tk, t(3), t(4), t(5))
    case (3); d = clebsch_gordan_cr(t(1), t(2), t(3), t(4), tk, t(2) + t(4))
    case default; d = gaunt_cr(t(1), t(2), t(3), t(4), tk, -t(2) - t(4))
    end select
  end function single

  subroutine check(f, r)
    integer, intent(in) :: f
    type(row), intent(in) :: r
    real(c_double), allocatable :: values(:)
    real(c_double) :: first
    integer :: n, want_n, want_first, k, nonzero

    call series(f, r, values, first, n)
    call core_count(f, r%t, want_n, want_first)
    if (n /= want_n) call fail('count differs from the core', r)
    if (merge(1, n, n > 0) /= min(r%kind, 1)) call fail('count of the wrong kind', r)
    if (n <= 0) then
      if (allocated(values)) call fail('values allocated without members', r)
      if (first /= 0.0_c_double) call fail('first momentum set without members', r)
      return
    end if
    if (.not. allocated(values)) then
      call fail('values not allocated', r)
      return
    end if
    if (size(values) /= n .or. lbound(values, 1) /= 1) call fail('values not (1:n)', r)
    if (first /= 0.5_c_double * real(want_first, c_double)) call fail('first momentum', r)
    nonzero = 0
    do k = 1, min(n, size(values))
      if (transfer(values(k), 0_int64) /= &
          transfer(single(f, r%t, want_first + 2 * (k - 1)), 0_int64)) then
        write (0, '(A, I0)') 'member ', k
        call fail('member differs from the single call', r)
      end if
      if (values(k) /= 0.0_c_double) nonzero = nonzero + 1
    end do
    if ((nonzero == 0) .neqv. (r%kind == 2)) call fail('zero members, or none', r)
  end subroutine check

  ! An allocated array is replaced, whatever its size and bounds; an empty series
  ! leaves it unallocated.
  subroutine check_reallocation()
    real(c_double), allocatable :: values(:)
    real(c_double) :: first
    integer :: n

    allocate (values(-3:100))
    call w3j_series_j3(1.0_c_double, 1.0_c_double, 0.0_c_double, 0.0_c_double, values, first, n)
    if (n /= 3 .or. size(values) /= 3 .or. lbound(values, 1) /= 1 .or. first /= 0.0_c_double) &
      call fail('reallocation', row([2, 2, 0, 0, 0], 1))
    call w3j_series_j3(1.0_c_double, 1.0_c_double, 2.0_c_double, 0.0_c_double, values, first, n)
    if (n /= 0 .or. allocated(values)) call fail('empty after a full one', row([2, 2, 4, 0, 0], 0))
  end subroutine check_reallocation

end program ondrel_series_test
