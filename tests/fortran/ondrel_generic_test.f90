! Checks the generic forms of the coefficient functions against the core's C entry
! points, bit for bit: real(8) momenta against the double functions, real(4)
! against the float ones, integer momenta (j itself) against the double ones; each
! called on scalars, elementally on 1-D arrays for every argument, and on a 2-D
! array mixed with scalars.  Then the rank-2 form of the harmonic matrix.
program ondrel_generic_test
  use, intrinsic :: iso_c_binding, only: c_int, c_float, c_double, c_double_complex
  use, intrinsic :: iso_fortran_env, only: int32, int64
  use ondrel
  implicit none

  include 'core_c.inc'

  interface
    subroutine ondrel_real_ylm_in_complex_ylm(l, u) bind(C)
      import :: c_int, c_double_complex
      integer(c_int), value :: l
      complex(c_double_complex) :: u(*)
    end subroutine ondrel_real_ylm_in_complex_ylm
    subroutine ondrel_thread_cleanup() bind(C)
    end subroutine ondrel_thread_cleanup
  end interface

  character(len=*), parameter :: names6(6) = &
    [character(len=11) :: 'w3j', 'w6j', 'wcg', 'wracahw', 'wgaunt', 'wgaunt_real']
  character(len=*), parameter :: names9(2) = [character(len=6) :: 'w9j', 'wfanox']

  ! Doubled arguments of the six-argument families, in each family's own order:
  ! half-integer rows (real forms only) and integer rows, nonzero in some families
  ! and selection-rule zeros in others, with signs of both kinds.
  integer :: i6
  integer, parameter :: rows6(6, 20) = reshape([ &
    1, 1, 2, 1, -1, 0, &
    3, 1, 3, -1, 2, 0, &
    9, 5, 7, -3, 1, 2, &
    101, 99, 100, 1, -1, 0, &
    3, 3, 3, 3, 3, 3, &
    2, 2, 0, 0, 0, 0, &
    2, 2, 2, 2, 2, 2, &
    2, 0, 2, 0, 2, 0, &
    4, 2, 4, -2, 2, 0, &
    4, 4, 4, 0, 0, 0, &
    6, 4, 2, 2, -2, 0, &
    6, 4, 4, 0, 2, 2, &
    8, 8, 8, 4, -4, 0, &
    4, 2, 6, 2, 4, 6, &
    60, 40, 30, -20, 10, 10, &
    60, 20, 40, -10, 50, 10, &
    4, 0, 4, 0, 4, 0, &
    4, 2, 2, -2, 2, 0, &
    8, 4, 6, -2, 6, -2, &
    4, 2, 6, 2, 4, 4], [6, 20])
  integer, parameter :: rows9(9, 8) = reshape([ &
    1, 1, 2, 1, 1, 2, 2, 2, 4, &
    1, 1, 0, 1, 1, 2, 2, 2, 2, &
    3, 1, 2, 3, 1, 4, 2, 2, 2, &
    21, 19, 10, 17, 23, 8, 12, 14, 10, &
    2, 2, 2, 2, 2, 2, 2, 2, 2, &
    2, 2, 0, 2, 2, 0, 0, 0, 0, &
    4, 6, 8, 6, 4, 8, 6, 6, 4, &
    4, 2, 2, 2, 4, 2, 2, 2, 4], [9, 8])

  ! The rows whose doubled arguments are all even, which the integer forms take.
  integer, parameter :: n6 = size(rows6, 2), n9 = size(rows9, 2)
  integer, parameter :: even6(*) = pack([(i6, i6 = 1, n6)], all(mod(rows6, 2) == 0, dim=1))
  integer, parameter :: even9(*) = pack([(i6, i6 = 1, n9)], all(mod(rows9, 2) == 0, dim=1))

  integer :: failures = 0
  integer :: f

  do f = 1, size(names6)
    call check_six(f)
  end do
  do f = 1, size(names9)
    call check_nine(f)
  end do
  call check_mixed()
  call check_real_ylm_2d()
  call ondrel_thread_cleanup()

  if (failures /= 0) then
    write (0, '(I0, A)') failures, ' check(s) failed'
    error stop 1
  end if

contains

  subroutine fail(what)
    character(len=*), intent(in) :: what
    write (0, '(A)') 'FAIL: ' // what
    failures = failures + 1
  end subroutine fail

  ! Bit-for-bit equality, including the sign of a zero.
  elemental logical function same8(a, b)
    real(c_double), intent(in) :: a, b
    same8 = transfer(a, 0_int64) == transfer(b, 0_int64)
  end function same8

  elemental logical function same4(a, b)
    real(c_float), intent(in) :: a, b
    same4 = transfer(a, 0_int32) == transfer(b, 0_int32)
  end function same4

  elemental logical function same_complex(a, b)
    complex(c_double_complex), intent(in) :: a, b
    same_complex = same8(real(a), real(b)) .and. same8(aimag(a), aimag(b))
  end function same_complex

  function core6(f, t) result(d)
    integer, intent(in) :: f, t(6)
    real(c_double) :: d
    select case (f)
    case (1); d = wigner3j(t(1), t(2), t(3), t(4), t(5), t(6))
    case (2); d = wigner6j(t(1), t(2), t(3), t(4), t(5), t(6))
    case (3); d = clebsch_gordan(t(1), t(2), t(3), t(4), t(5), t(6))
    case (4); d = racah_w(t(1), t(2), t(3), t(4), t(5), t(6))
    case (5); d = gaunt(t(1), t(2), t(3), t(4), t(5), t(6))
    case default; d = gaunt_real(t(1), t(2), t(3), t(4), t(5), t(6))
    end select
  end function core6

  function core6_f(f, t) result(s)
    integer, intent(in) :: f, t(6)
    real(c_float) :: s
    select case (f)
    case (1); s = wigner3j_f(t(1), t(2), t(3), t(4), t(5), t(6))
    case (2); s = wigner6j_f(t(1), t(2), t(3), t(4), t(5), t(6))
    case (3); s = clebsch_gordan_f(t(1), t(2), t(3), t(4), t(5), t(6))
    case (4); s = racah_w_f(t(1), t(2), t(3), t(4), t(5), t(6))
    case (5); s = gaunt_f(t(1), t(2), t(3), t(4), t(5), t(6))
    case default; s = gaunt_real_f(t(1), t(2), t(3), t(4), t(5), t(6))
    end select
  end function core6_f

  function core9(f, t) result(d)
    integer, intent(in) :: f, t(9)
    real(c_double) :: d
    if (f == 1) then
      d = wigner9j(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9))
    else
      d = fano_x(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9))
    end if
  end function core9

  function core9_f(f, t) result(s)
    integer, intent(in) :: f, t(9)
    real(c_float) :: s
    if (f == 1) then
      s = wigner9j_f(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9))
    else
      s = fano_x_f(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9))
    end if
  end function core9_f

  ! Scalar calls of the module's generic names, one kind at a time.
  function scalar6_r8(f, x) result(d)
    integer, intent(in) :: f
    real(c_double), intent(in) :: x(6)
    real(c_double) :: d
    select case (f)
    case (1); d = w3j(x(1), x(2), x(3), x(4), x(5), x(6))
    case (2); d = w6j(x(1), x(2), x(3), x(4), x(5), x(6))
    case (3); d = wcg(x(1), x(2), x(3), x(4), x(5), x(6))
    case (4); d = wracahw(x(1), x(2), x(3), x(4), x(5), x(6))
    case (5); d = wgaunt(x(1), x(2), x(3), x(4), x(5), x(6))
    case default; d = wgaunt_real(x(1), x(2), x(3), x(4), x(5), x(6))
    end select
  end function scalar6_r8

  function scalar6_r4(f, x) result(s)
    integer, intent(in) :: f
    real(c_float), intent(in) :: x(6)
    real(c_float) :: s
    select case (f)
    case (1); s = w3j(x(1), x(2), x(3), x(4), x(5), x(6))
    case (2); s = w6j(x(1), x(2), x(3), x(4), x(5), x(6))
    case (3); s = wcg(x(1), x(2), x(3), x(4), x(5), x(6))
    case (4); s = wracahw(x(1), x(2), x(3), x(4), x(5), x(6))
    case (5); s = wgaunt(x(1), x(2), x(3), x(4), x(5), x(6))
    case default; s = wgaunt_real(x(1), x(2), x(3), x(4), x(5), x(6))
    end select
  end function scalar6_r4

  function scalar6_int(f, j) result(d)
    integer, intent(in) :: f, j(6)
    real(c_double) :: d
    select case (f)
    case (1); d = w3j(j(1), j(2), j(3), j(4), j(5), j(6))
    case (2); d = w6j(j(1), j(2), j(3), j(4), j(5), j(6))
    case (3); d = wcg(j(1), j(2), j(3), j(4), j(5), j(6))
    case (4); d = wracahw(j(1), j(2), j(3), j(4), j(5), j(6))
    case (5); d = wgaunt(j(1), j(2), j(3), j(4), j(5), j(6))
    case default; d = wgaunt_real(j(1), j(2), j(3), j(4), j(5), j(6))
    end select
  end function scalar6_int

  ! Compares results with the core's, row by row, and asks for at least two
  ! nonzero rows: a table of zeros would compare nothing.
  subroutine compare8(what, got, want)
    character(len=*), intent(in) :: what
    real(c_double), intent(in) :: got(:), want(:)
    integer :: k

    do k = 1, size(want)
      if (.not. same8(got(k), want(k))) then
        write (0, '(A, A, I0, 2ES25.16)') what, ' differs at row ', k, got(k), want(k)
        call fail(what)
      end if
    end do
    if (count(want /= 0.0_c_double) < 2) call fail(what // ': fewer than two nonzero rows')
  end subroutine compare8

  subroutine compare4(what, got, want)
    character(len=*), intent(in) :: what
    real(c_float), intent(in) :: got(:), want(:)
    integer :: k

    do k = 1, size(want)
      if (.not. same4(got(k), want(k))) then
        write (0, '(A, A, I0, 2ES17.8)') what, ' differs at row ', k, got(k), want(k)
        call fail(what)
      end if
    end do
    if (count(want /= 0.0_c_float) < 2) call fail(what // ': fewer than two nonzero rows')
  end subroutine compare4

  subroutine check_six(f)
    integer, intent(in) :: f
    integer, parameter :: n = n6, ne = size(even6)
    integer :: ji(6, ne)
    real(c_double) :: x(6, n), e8(n), d8(n), s8(n)
    real(c_float) :: y(6, n), e4(n), d4(n), s4(n)
    real(c_double) :: di(ne), si(ne)
    character(len=:), allocatable :: name
    integer :: k

    name = trim(names6(f))
    ji = rows6(:, even6) / 2
    x = 0.5_c_double * real(rows6, c_double)
    y = real(x, c_float)
    do k = 1, n
      e8(k) = core6(f, rows6(:, k))
      e4(k) = core6_f(f, rows6(:, k))
      s8(k) = scalar6_r8(f, x(:, k))
      s4(k) = scalar6_r4(f, y(:, k))
    end do
    do k = 1, ne
      si(k) = scalar6_int(f, ji(:, k))
    end do
    ! Every argument a (strided) 1-D array.
    select case (f)
    case (1)
      d8 = w3j(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :))
      d4 = w3j(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :))
      di = w3j(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :))
    case (2)
      d8 = w6j(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :))
      d4 = w6j(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :))
      di = w6j(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :))
    case (3)
      d8 = wcg(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :))
      d4 = wcg(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :))
      di = wcg(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :))
    case (4)
      d8 = wracahw(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :))
      d4 = wracahw(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :))
      di = wracahw(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :))
    case (5)
      d8 = wgaunt(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :))
      d4 = wgaunt(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :))
      di = wgaunt(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :))
    case default
      d8 = wgaunt_real(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :))
      d4 = wgaunt_real(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :))
      di = wgaunt_real(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :))
    end select
    call compare8(name // ' real(8) scalar', s8, e8)
    call compare8(name // ' real(8) array', d8, e8)
    call compare4(name // ' real(4) scalar', s4, e4)
    call compare4(name // ' real(4) array', d4, e4)
    call compare8(name // ' integer scalar', si, e8(even6))
    call compare8(name // ' integer array', di, e8(even6))
  end subroutine check_six

  subroutine check_nine(f)
    integer, intent(in) :: f
    integer, parameter :: n = n9, ne = size(even9)
    integer :: ji(9, ne)
    real(c_double) :: x(9, n), e8(n), d8(n), s8(n)
    real(c_float) :: y(9, n), e4(n), d4(n), s4(n)
    real(c_double) :: di(ne), si(ne)
    character(len=:), allocatable :: name
    integer :: k

    name = trim(names9(f))
    ji = rows9(:, even9) / 2
    x = 0.5_c_double * real(rows9, c_double)
    y = real(x, c_float)
    do k = 1, n
      e8(k) = core9(f, rows9(:, k))
      e4(k) = core9_f(f, rows9(:, k))
    end do
    if (f == 1) then
      do k = 1, n
        s8(k) = w9j(x(1, k), x(2, k), x(3, k), x(4, k), x(5, k), x(6, k), x(7, k), x(8, k), x(9, k))
        s4(k) = w9j(y(1, k), y(2, k), y(3, k), y(4, k), y(5, k), y(6, k), y(7, k), y(8, k), y(9, k))
      end do
      do k = 1, ne
        si(k) = w9j(ji(1, k), ji(2, k), ji(3, k), ji(4, k), ji(5, k), ji(6, k), ji(7, k), &
                    ji(8, k), ji(9, k))
      end do
      d8 = w9j(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :), x(7, :), x(8, :), x(9, :))
      d4 = w9j(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :), y(7, :), y(8, :), y(9, :))
      di = w9j(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :), ji(7, :), &
               ji(8, :), ji(9, :))
    else
      do k = 1, n
        s8(k) = wfanox(x(1, k), x(2, k), x(3, k), x(4, k), x(5, k), x(6, k), x(7, k), &
                       x(8, k), x(9, k))
        s4(k) = wfanox(y(1, k), y(2, k), y(3, k), y(4, k), y(5, k), y(6, k), y(7, k), &
                       y(8, k), y(9, k))
      end do
      do k = 1, ne
        si(k) = wfanox(ji(1, k), ji(2, k), ji(3, k), ji(4, k), ji(5, k), ji(6, k), ji(7, k), &
                       ji(8, k), ji(9, k))
      end do
      d8 = wfanox(x(1, :), x(2, :), x(3, :), x(4, :), x(5, :), x(6, :), x(7, :), x(8, :), x(9, :))
      d4 = wfanox(y(1, :), y(2, :), y(3, :), y(4, :), y(5, :), y(6, :), y(7, :), y(8, :), y(9, :))
      di = wfanox(ji(1, :), ji(2, :), ji(3, :), ji(4, :), ji(5, :), ji(6, :), ji(7, :), &
                  ji(8, :), ji(9, :))
    end if
    call compare8(name // ' real(8) scalar', s8, e8)
    call compare8(name // ' real(8) array', d8, e8)
    call compare4(name // ' real(4) scalar', s4, e4)
    call compare4(name // ' real(4) array', d4, e4)
    call compare8(name // ' integer scalar', si, e8(even9))
    call compare8(name // ' integer array', di, e8(even9))
  end subroutine check_nine

  ! One argument a 2-D array, the others scalars: each family's series in one
  ! momentum (j3 of the 3j and 6j, J of Clebsch-Gordan, e of Racah W, l3 of both
  ! Gaunt coefficients, j9 of the 9j and Fano X), the other momenta from an
  ! all-even base so that every kind can take them.
  subroutine check_mixed()
    integer, parameter :: v(2, 3) = reshape([0, 2, 4, 6, 8, 10], [2, 3])
    character(len=*), parameter :: names(8) = [character(len=11) :: names6, names9]
    integer, parameter :: base(9, 8) = reshape([ &
      4, 6, 0, 2, -2, 0, 0, 0, 0, &
      4, 6, 0, 4, 6, 4, 0, 0, 0, &
      4, 2, 6, -2, 0, 0, 0, 0, 0, &
      4, 6, 4, 6, 0, 4, 0, 0, 0, &
      4, 2, 6, -2, 0, 0, 0, 0, 0, &
      4, 2, 6, 2, 0, 4, 0, 0, 0, &
      2, 2, 2, 2, 2, 2, 2, 2, 0, &
      2, 2, 2, 2, 2, 2, 2, 2, 0], [9, 8])
    ! The position of the array argument in each family.
    integer, parameter :: at(8) = [3, 3, 5, 5, 5, 5, 9, 9]
    real(c_double) :: a8(2, 3), s8(9), d8(2, 3), e8(2, 3)
    real(c_float) :: a4(2, 3), s4(9), d4(2, 3), e4(2, 3)
    real(c_double) :: di(2, 3)
    integer :: ai(2, 3), si(9), t(9), f, i, k

    a8 = 0.5_c_double * real(v, c_double)
    a4 = real(a8, c_float)
    ai = v / 2
    do f = 1, size(names)
      t = base(:, f)
      s8 = 0.5_c_double * real(t, c_double)
      s4 = real(s8, c_float)
      si = t / 2
      do k = 1, 3
        do i = 1, 2
          t(at(f)) = v(i, k)
          if (f <= size(names6)) then
            e8(i, k) = core6(f, t(1:6))
            e4(i, k) = core6_f(f, t(1:6))
          else
            e8(i, k) = core9(f - size(names6), t)
            e4(i, k) = core9_f(f - size(names6), t)
          end if
        end do
      end do
      select case (f)
      case (1)
        d8 = w3j(s8(1), s8(2), a8, s8(4), s8(5), s8(6))
        d4 = w3j(s4(1), s4(2), a4, s4(4), s4(5), s4(6))
        di = w3j(si(1), si(2), ai, si(4), si(5), si(6))
      case (2)
        d8 = w6j(s8(1), s8(2), a8, s8(4), s8(5), s8(6))
        d4 = w6j(s4(1), s4(2), a4, s4(4), s4(5), s4(6))
        di = w6j(si(1), si(2), ai, si(4), si(5), si(6))
      case (3)
        d8 = wcg(s8(1), s8(2), s8(3), s8(4), a8, s8(6))
        d4 = wcg(s4(1), s4(2), s4(3), s4(4), a4, s4(6))
        di = wcg(si(1), si(2), si(3), si(4), ai, si(6))
      case (4)
        d8 = wracahw(s8(1), s8(2), s8(3), s8(4), a8, s8(6))
        d4 = wracahw(s4(1), s4(2), s4(3), s4(4), a4, s4(6))
        di = wracahw(si(1), si(2), si(3), si(4), ai, si(6))
      case (5)
        d8 = wgaunt(s8(1), s8(2), s8(3), s8(4), a8, s8(6))
        d4 = wgaunt(s4(1), s4(2), s4(3), s4(4), a4, s4(6))
        di = wgaunt(si(1), si(2), si(3), si(4), ai, si(6))
      case (6)
        d8 = wgaunt_real(s8(1), s8(2), s8(3), s8(4), a8, s8(6))
        d4 = wgaunt_real(s4(1), s4(2), s4(3), s4(4), a4, s4(6))
        di = wgaunt_real(si(1), si(2), si(3), si(4), ai, si(6))
      case (7)
        d8 = w9j(s8(1), s8(2), s8(3), s8(4), s8(5), s8(6), s8(7), s8(8), a8)
        d4 = w9j(s4(1), s4(2), s4(3), s4(4), s4(5), s4(6), s4(7), s4(8), a4)
        di = w9j(si(1), si(2), si(3), si(4), si(5), si(6), si(7), si(8), ai)
      case default
        d8 = wfanox(s8(1), s8(2), s8(3), s8(4), s8(5), s8(6), s8(7), s8(8), a8)
        d4 = wfanox(s4(1), s4(2), s4(3), s4(4), s4(5), s4(6), s4(7), s4(8), a4)
        di = wfanox(si(1), si(2), si(3), si(4), si(5), si(6), si(7), si(8), ai)
      end select
      call compare8(trim(names(f)) // ' real(8) 2-D', reshape(d8, [6]), reshape(e8, [6]))
      call compare4(trim(names(f)) // ' real(4) 2-D', reshape(d4, [6]), reshape(e4, [6]))
      call compare8(trim(names(f)) // ' integer 2-D', reshape(di, [6]), reshape(e8, [6]))
    end do
  end subroutine check_mixed

  ! The rank-2 form fills the leading 2l+1 rows and columns of any array that has
  ! them, contiguous or not, with u(m, mu) as the core's U[mu][m], and leaves every
  ! other element as it was; a rank-1 array still reaches the unchecked form.
  subroutine check_real_ylm_2d()
    complex(c_double_complex), parameter :: junk = (7.0_c_double, -7.0_c_double)
    complex(c_double_complex), allocatable :: u(:, :), big(:, :), want(:, :), v(:), w(:)
    integer :: l, n, lb

    do l = 0, 5
      n = 2 * l + 1
      allocate (v(0:n * n - 1))
      call ondrel_real_ylm_in_complex_ylm(l, v)
      ! want(m, mu) = U[mu][m] = v((mu + l) * n + (m + l)).
      want = reshape(v, [n, n])

      allocate (u(-l:l, -l:l))
      u = junk
      call wreal_ylm_in_complex_ylm(l, u)
      if (.not. all(same_complex(u, want))) call fail('rank-2, exact extents')

      ! More rows and columns than needed: the leading block only.
      lb = 2 * l + 2
      allocate (big(-lb:lb, -lb:lb))
      big = junk
      call wreal_ylm_in_complex_ylm(l, big)
      if (.not. all(same_complex(big(-lb:-lb + n - 1, -lb:-lb + n - 1), want))) &
        call fail('rank-2, larger array: leading block')
      big(-lb:-lb + n - 1, -lb:-lb + n - 1) = junk
      if (.not. all(same_complex(big, junk))) call fail('rank-2, larger array: wrote outside')

      ! A section in the middle of a larger array, then a strided one.
      big = junk
      call wreal_ylm_in_complex_ylm(l, big(-l:l, -l:l))
      if (.not. all(same_complex(big(-l:l, -l:l), want))) call fail('rank-2, centred section')
      big(-l:l, -l:l) = junk
      if (.not. all(same_complex(big, junk))) call fail('rank-2, centred section: wrote outside')
      big = junk
      call wreal_ylm_in_complex_ylm(l, big(-lb:lb:2, -lb + 1:lb:2))
      if (.not. all(same_complex(big(-lb:-lb + 2 * (n - 1):2, -lb + 1:-lb + 1 + 2 * (n - 1):2), &
                                 want))) call fail('rank-2, strided section')
      big(-lb:-lb + 2 * (n - 1):2, -lb + 1:-lb + 1 + 2 * (n - 1):2) = junk
      if (.not. all(same_complex(big, junk))) call fail('rank-2, strided section: wrote outside')

      ! The assumed-size form through a rank-1 array.
      allocate (w(n * n))
      w = junk
      call wreal_ylm_in_complex_ylm(l, w)
      if (.not. all(same_complex(w, v))) call fail('rank-1 array')
      deallocate (u, big, v, w)
    end do
  end subroutine check_real_ylm_2d

end program ondrel_generic_test
