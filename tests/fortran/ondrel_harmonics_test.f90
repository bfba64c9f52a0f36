! Checks wylm and wreal_ylm against the core's ondrel_ylm_cr and ondrel_real_ylm_cr
! bit for bit, in both argument kinds, elementally over arrays mixed with scalars,
! and their +0 for a half-integer degree or an order beyond the degree.
program ondrel_harmonics_test
  use, intrinsic :: iso_c_binding, only: c_int, c_double, c_double_complex
  use, intrinsic :: iso_fortran_env, only: int64
  use ondrel
  implicit none

  interface
    subroutine ondrel_ylm_cr(tl, tm, theta, phi, re, im) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: tl, tm
      real(c_double), value :: theta, phi
      real(c_double), intent(out) :: re, im
    end subroutine ondrel_ylm_cr
    function ondrel_real_ylm_cr(tl, tm, theta, phi) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: tl, tm
      real(c_double), value :: theta, phi
      real(c_double) :: ondrel_real_ylm_cr
    end function ondrel_real_ylm_cr
  end interface

  integer :: failures = 0

  call check_values()
  call check_elemental()
  call check_zeros()
  call stop_on_failures()

contains

  include 'failures.inc'

  logical function same(a, b)
    real(c_double), intent(in) :: a, b
    same = transfer(a, 0_int64) == transfer(b, 0_int64)
  end function same

  subroutine check_values()
    integer :: l, m, k
    real(c_double) :: theta, phi, re, im
    complex(c_double_complex) :: y, yi
    do k = 0, 6
      theta = -2.0_c_double + 0.77_c_double * k
      phi = 0.3_c_double - 0.61_c_double * k
      do l = 0, 8
        do m = -l, l
          call ondrel_ylm_cr(2 * l, 2 * m, theta, phi, re, im)
          y = wylm(real(l, c_double), real(m, c_double), theta, phi)
          yi = wylm(l, m, theta, phi)
          if (.not. (same(real(y), re) .and. same(aimag(y), im))) call fail('wylm real(8)')
          if (.not. (same(real(yi), re) .and. same(aimag(yi), im))) call fail('wylm integer')
          if (.not. same(wreal_ylm(l, m, theta, phi), ondrel_real_ylm_cr(2 * l, 2 * m, theta, phi))) &
            call fail('wreal_ylm integer')
          if (.not. same(wreal_ylm(real(l, c_double), real(m, c_double), theta, phi), &
                         ondrel_real_ylm_cr(2 * l, 2 * m, theta, phi))) call fail('wreal_ylm real(8)')
        end do
      end do
    end do
  end subroutine check_values

  ! An array of orders with scalar degree and angles, and an array of angles.
  subroutine check_elemental()
    integer :: m
    integer, parameter :: orders(5) = [-2, -1, 0, 1, 2]
    real(c_double), parameter :: thetas(3) = [0.1_c_double, 1.0_c_double, 2.5_c_double]
    complex(c_double_complex) :: y(5)
    real(c_double) :: s(3), re, im
    y = wylm(2, orders, 0.7_c_double, -1.2_c_double)
    do m = 1, 5
      call ondrel_ylm_cr(4, 2 * orders(m), 0.7_c_double, -1.2_c_double, re, im)
      if (.not. (same(real(y(m)), re) .and. same(aimag(y(m)), im))) call fail('wylm elemental')
    end do
    s = wreal_ylm(3, -2, thetas, 0.4_c_double)
    do m = 1, 3
      if (.not. same(s(m), ondrel_real_ylm_cr(6, -4, thetas(m), 0.4_c_double))) &
        call fail('wreal_ylm elemental')
    end do
  end subroutine check_elemental

  subroutine check_zeros()
    complex(c_double_complex) :: y
    y = wylm(1.5_c_double, 0.5_c_double, 0.7_c_double, 0.2_c_double)
    if (.not. (same(real(y), 0.0_c_double) .and. same(aimag(y), 0.0_c_double))) &
      call fail('half-integer degree')
    y = wylm(2, 3, 0.7_c_double, 0.2_c_double)
    if (.not. (same(real(y), 0.0_c_double) .and. same(aimag(y), 0.0_c_double))) &
      call fail('order beyond the degree')
    if (.not. same(wreal_ylm(-1, 0, 0.7_c_double, 0.2_c_double), 0.0_c_double)) &
      call fail('negative degree')
  end subroutine check_zeros

end program ondrel_harmonics_test
