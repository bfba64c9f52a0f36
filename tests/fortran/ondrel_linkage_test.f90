! Calls the module's real(8) procedures through their exported symbols with the
! interface they had as plain scalar functions (every argument by reference), as a
! program compiled against that module does, without reading the module: the
! results must be the core's, bit for bit, and the assumed-size matrix must fill its
! array as the core does.
program ondrel_linkage_test
  use, intrinsic :: iso_c_binding, only: c_int, c_float, c_double, c_double_complex
  use, intrinsic :: iso_fortran_env, only: int64
  implicit none

  include 'core_c.inc'

  ! The scalar functions took every momentum by reference and returned a double.
  abstract interface
    function six(x1, x2, x3, x4, x5, x6) bind(C)
      import :: c_double
      real(c_double), intent(in) :: x1, x2, x3, x4, x5, x6
      real(c_double) :: six
    end function six
    function nine(x1, x2, x3, x4, x5, x6, x7, x8, x9) bind(C)
      import :: c_double
      real(c_double), intent(in) :: x1, x2, x3, x4, x5, x6, x7, x8, x9
      real(c_double) :: nine
    end function nine
  end interface
  procedure(six), bind(C, name="__ondrel_MOD_w3j") :: first_w3j
  procedure(six), bind(C, name="__ondrel_MOD_w6j") :: first_w6j
  procedure(nine), bind(C, name="__ondrel_MOD_w9j") :: first_w9j
  procedure(six), bind(C, name="__ondrel_MOD_wcg") :: first_wcg
  procedure(six), bind(C, name="__ondrel_MOD_wracahw") :: first_wracahw
  procedure(nine), bind(C, name="__ondrel_MOD_wfanox") :: first_wfanox
  procedure(six), bind(C, name="__ondrel_MOD_wgaunt") :: first_wgaunt
  procedure(six), bind(C, name="__ondrel_MOD_wgaunt_real") :: first_wgaunt_real

  interface
    subroutine first_real_ylm(l, u) bind(C, name="__ondrel_MOD_wreal_ylm_in_complex_ylm")
      import :: c_int, c_double_complex
      integer(c_int), intent(in) :: l
      complex(c_double_complex) :: u(*)
    end subroutine first_real_ylm
    subroutine ondrel_real_ylm_in_complex_ylm(l, u) bind(C)
      import :: c_int, c_double_complex
      integer(c_int), value :: l
      complex(c_double_complex) :: u(*)
    end subroutine ondrel_real_ylm_in_complex_ylm
  end interface

  ! Doubled arguments: nonzero values of every family among them, half-integers too.
  integer, parameter :: rows(9, 6) = reshape([ &
    1, 1, 2, 1, -1, 0, 0, 0, 0, &
    2, 2, 2, 2, 2, 2, 2, 2, 2, &
    4, 2, 6, -2, 6, 0, 0, 0, 0, &
    4, 2, 6, 2, 6, 4, 0, 0, 0, &
    1, 1, 2, 1, 1, 2, 2, 2, 4, &
    4, 6, 8, 6, 4, 8, 6, 6, 4], [9, 6])
  complex(c_double_complex), parameter :: junk = (7.0_c_double, -7.0_c_double)
  complex(c_double_complex), allocatable :: u(:), v(:)
  real(c_double) :: x(9)
  integer :: t(9), k, l, failures = 0, nonzero(8) = 0

  do k = 1, size(rows, 2)
    t = rows(:, k)
    x = 0.5_c_double * real(t, c_double)
    call compare(1, first_w3j(x(1), x(2), x(3), x(4), x(5), x(6)), &
                 wigner3j(t(1), t(2), t(3), t(4), t(5), t(6)))
    call compare(2, first_w6j(x(1), x(2), x(3), x(4), x(5), x(6)), &
                 wigner6j(t(1), t(2), t(3), t(4), t(5), t(6)))
    call compare(3, first_w9j(x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8), x(9)), &
                 wigner9j(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9)))
    call compare(4, first_wcg(x(1), x(2), x(3), x(4), x(5), x(6)), &
                 clebsch_gordan(t(1), t(2), t(3), t(4), t(5), t(6)))
    call compare(5, first_wracahw(x(1), x(2), x(3), x(4), x(5), x(6)), &
                 racah_w(t(1), t(2), t(3), t(4), t(5), t(6)))
    call compare(6, first_wfanox(x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8), x(9)), &
                 fano_x(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9)))
    call compare(7, first_wgaunt(x(1), x(2), x(3), x(4), x(5), x(6)), &
                 gaunt(t(1), t(2), t(3), t(4), t(5), t(6)))
    call compare(8, first_wgaunt_real(x(1), x(2), x(3), x(4), x(5), x(6)), &
                 gaunt_real(t(1), t(2), t(3), t(4), t(5), t(6)))
  end do
  ! A family whose rows all give zero would compare nothing.
  if (any(nonzero == 0)) then
    write (0, '(A, 8(1X, I0))') 'FAIL: nonzero rows per family:', nonzero
    failures = failures + 1
  end if

  do l = 0, 4
    allocate (u((2 * l + 1)**2), v((2 * l + 1)**2))
    u = junk
    call first_real_ylm(l, u)
    call ondrel_real_ylm_in_complex_ylm(l, v)
    if (any(u /= v)) then
      write (0, '(A, I0)') 'FAIL: wreal_ylm_in_complex_ylm differs from the core at l = ', l
      failures = failures + 1
    end if
    deallocate (u, v)
  end do

  if (failures /= 0) error stop 1

contains

  subroutine compare(family, got, want)
    integer, intent(in) :: family
    real(c_double), intent(in) :: got, want
    if (transfer(got, 0_int64) /= transfer(want, 0_int64)) then
      write (0, '(A, I0, A, I0)') 'FAIL: family ', family, ' differs from the core in row ', k
      failures = failures + 1
    end if
    if (want /= 0.0_c_double) nonzero(family) = nonzero(family) + 1
  end subroutine compare

end program ondrel_linkage_test
