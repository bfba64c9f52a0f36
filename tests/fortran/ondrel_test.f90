! Checks every procedure of the module against the core's C entry points, called
! directly with the doubled integers, and the conversion of real arguments.
program ondrel_test
  use, intrinsic :: iso_c_binding, only: c_int, c_double, c_double_complex
  use, intrinsic :: iso_fortran_env, only: int64
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan, &
                                           ieee_positive_inf, ieee_negative_inf
  use ondrel
  implicit none

  interface
    function wigner3j(a, b, c, d, e, f) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f
      real(c_double) :: wigner3j
    end function wigner3j
    function wigner6j(a, b, c, d, e, f) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f
      real(c_double) :: wigner6j
    end function wigner6j
    function wigner9j(a, b, c, d, e, f, g, h, i) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f, g, h, i
      real(c_double) :: wigner9j
    end function wigner9j
    function clebsch_gordan(a, b, c, d, e, f) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f
      real(c_double) :: clebsch_gordan
    end function clebsch_gordan
    function racah_w(a, b, c, d, e, f) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f
      real(c_double) :: racah_w
    end function racah_w
    function fano_x(a, b, c, d, e, f, g, h, i) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f, g, h, i
      real(c_double) :: fano_x
    end function fano_x
    function gaunt(a, b, c, d, e, f) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f
      real(c_double) :: gaunt
    end function gaunt
    function gaunt_real(a, b, c, d, e, f) bind(C)
      import :: c_int, c_double
      integer(c_int), value :: a, b, c, d, e, f
      real(c_double) :: gaunt_real
    end function gaunt_real
    subroutine ondrel_real_ylm_in_complex_ylm(l, u) bind(C)
      import :: c_int, c_double_complex
      integer(c_int), value :: l
      complex(c_double_complex) :: u(*)
    end subroutine ondrel_real_ylm_in_complex_ylm
    subroutine ondrel_thread_cleanup() bind(C)
    end subroutine ondrel_thread_cleanup
  end interface

  ! 1/sqrt(2) rounded to double, bit pattern 0x3FE6A09E667F3BCD.
  real(c_double), parameter :: q = 0.7071067811865476_c_double

  integer :: failures = 0

  call check_to_tj()
  call check_is_half_int()
  call check_six()
  call check_nine()
  call check_known_values()
  call check_real_ylm()
  call ondrel_thread_cleanup()

  call stop_on_failures()

contains

  include 'failures.inc'

  ! Bit-for-bit equality: the binding must hand the core's double back unchanged,
  ! including the sign of a zero.
  logical function same(a, b)
    real(c_double), intent(in) :: a, b
    same = transfer(a, 0_int64) == transfer(b, 0_int64)
  end function same

  logical function same_complex(a, b)
    complex(c_double_complex), intent(in) :: a, b
    same_complex = same(real(a), real(b)) .and. same(aimag(a), aimag(b))
  end function same_complex

  subroutine check_to_tj()
    type :: row
      real(c_double) :: x
      integer :: tj
    end type row
    ! Halves of 2x round away from zero; beyond the 32-bit range the result
    ! saturates and NaN gives 0.
    type(row), parameter :: rows(*) = [ &
      row(0.0_c_double, 0), row(-0.0_c_double, 0), &
      row(0.25_c_double, 1), row(-0.25_c_double, -1), &
      row(0.75_c_double, 2), row(-0.75_c_double, -2), &
      row(-1.5_c_double, -3), row(1.5_c_double + 1.0e-12_c_double, 3), &
      row(1.5_c_double - 1.0e-12_c_double, 3), row(1.5_c_double + 1.0e-6_c_double, 3), &
      row(0.3_c_double, 1), row(50.5_c_double, 101), &
      row(1073741823.5_c_double, 2147483647), row(-1073741824.0_c_double, -2147483647 - 1), &
      row(1.0e10_c_double, 2147483647), row(-1.0e300_c_double, -2147483647 - 1), &
      row(1073741824.0_c_double, 2147483647), row(-1073741824.25_c_double, -2147483647 - 1), &
      row(1073741823.75_c_double, 2147483647)]
    integer :: k

    do k = 1, size(rows)
      if (to_tj(rows(k)%x) /= rows(k)%tj) then
        write (0, '(A, ES25.17, A, I0, A, I0)') 'to_tj(', rows(k)%x, ') = ', &
          to_tj(rows(k)%x), ', expected ', rows(k)%tj
        call fail('to_tj')
      end if
    end do
    if (to_tj(ieee_value(0.0_c_double, ieee_quiet_nan)) /= 0) call fail('to_tj(NaN)')
    if (to_tj(ieee_value(0.0_c_double, ieee_positive_inf)) /= huge(0)) call fail('to_tj(+inf)')
    if (to_tj(ieee_value(0.0_c_double, ieee_negative_inf)) /= -huge(0) - 1) &
      call fail('to_tj(-inf)')
  end subroutine check_to_tj

  subroutine check_is_half_int()
    type :: row
      real(c_double) :: x
      logical :: ok
    end type row
    type(row), parameter :: rows(*) = [ &
      row(0.0_c_double, .true.), row(-0.5_c_double, .true.), row(7.0_c_double, .true.), &
      row(0.3_c_double, .false.), row(0.25_c_double, .false.), row(-0.25_c_double, .false.), &
      row(1.5_c_double + 1.0e-12_c_double, .true.), row(1.5_c_double - 1.0e-12_c_double, .true.), &
      row(1.5_c_double + 1.0e-6_c_double, .false.), &
      ! 2x within 1.0e-9 of an integer passes, 1.2e-9 away does not.
      row(1.5_c_double + 0.4e-9_c_double, .true.), row(1.5_c_double + 0.6e-9_c_double, .false.), &
      row(-1.5_c_double - 0.6e-9_c_double, .false.), &
      ! The extremes of the 32-bit two-j range, and just beyond them.
      row(1073741823.5_c_double, .true.), row(-1073741824.0_c_double, .true.), &
      row(1073741824.0_c_double, .false.), row(-1073741824.5_c_double, .false.), &
      ! 2x = 2147483647.5 and -2147483648.5 round away from zero, out of range.
      row(1073741823.75_c_double, .false.), row(-1073741824.25_c_double, .false.), &
      row(1.0e10_c_double, .false.), row(-1.0e10_c_double, .false.), &
      row(1.0e300_c_double, .false.), row(-1.0e300_c_double, .false.), &
      row(huge(0.0_c_double), .false.)]
    integer :: k

    do k = 1, size(rows)
      if (is_half_int(rows(k)%x) .neqv. rows(k)%ok) then
        write (0, '(A, ES25.17, A, L1)') 'is_half_int(', rows(k)%x, ') = ', &
          is_half_int(rows(k)%x)
        call fail('is_half_int')
      end if
    end do
    if (is_half_int(ieee_value(0.0_c_double, ieee_quiet_nan))) call fail('is_half_int(NaN)')
    if (is_half_int(ieee_value(0.0_c_double, ieee_positive_inf))) call fail('is_half_int(+inf)')
    if (is_half_int(ieee_value(0.0_c_double, ieee_negative_inf))) call fail('is_half_int(-inf)')
  end subroutine check_is_half_int

  ! Rows of doubled arguments shared by the six-argument procedures: couplings that
  ! give nonzero values in some families, selection-rule zeros in others, signs of
  ! both kinds, and momenta large enough for multi-term sums.
  subroutine check_six()
    integer, parameter :: rows(6, 18) = reshape([ &
      1, 1, 2, 1, -1, 0, &
      2, 2, 0, 0, 0, 0, &
      2, 2, 2, 2, 2, 2, &
      2, 0, 2, 0, 2, 0, &
      4, 2, 4, -2, 2, 0, &
      3, 1, 3, -1, 2, 0, &
      4, 4, 4, 0, 0, 0, &
      6, 4, 2, 2, -2, 0, &
      6, 4, 4, 0, 2, 2, &
      9, 5, 7, -3, 1, 2, &
      8, 8, 8, 4, -4, 0, &
      4, 2, 6, 2, 4, 6, &
      101, 99, 100, 1, -1, 0, &
      60, 40, 30, -20, 10, 10, &
      60, 20, 40, -10, 50, 10, &
      4, 0, 4, 0, 4, 0, &
      4, 2, 2, -2, 2, 0, &
      8, 4, 6, -2, 6, -2], [6, 18])
    ! Offsets well inside the tolerance must not change the result.
    real(c_double), parameter :: nudges(3) = [0.0_c_double, 3.0e-10_c_double, -3.0e-10_c_double]
    character(len=*), parameter :: names(6) = &
      [character(len=11) :: 'w3j', 'w6j', 'wcg', 'wracahw', 'wgaunt', 'wgaunt_real']
    integer :: k, n, f
    integer :: t(6), nonzero(6)
    real(c_double) :: x(6)

    nonzero = 0
    do k = 1, size(rows, 2)
      t = rows(:, k)
      x = 0.5_c_double * real(t, c_double)
      nonzero = nonzero + merge(1, 0, [ &
        w3j(x(1), x(2), x(3), x(4), x(5), x(6)), w6j(x(1), x(2), x(3), x(4), x(5), x(6)), &
        wcg(x(1), x(2), x(3), x(4), x(5), x(6)), wracahw(x(1), x(2), x(3), x(4), x(5), x(6)), &
        wgaunt(x(1), x(2), x(3), x(4), x(5), x(6)), &
        wgaunt_real(x(1), x(2), x(3), x(4), x(5), x(6))] /= 0.0_c_double)
      do n = 1, size(nudges)
        x = 0.5_c_double * real(t, c_double) + nudges(n)
        if (.not. same(w3j(x(1), x(2), x(3), x(4), x(5), x(6)), &
                       wigner3j(t(1), t(2), t(3), t(4), t(5), t(6)))) call fail_row('w3j', t)
        if (.not. same(w6j(x(1), x(2), x(3), x(4), x(5), x(6)), &
                       wigner6j(t(1), t(2), t(3), t(4), t(5), t(6)))) call fail_row('w6j', t)
        if (.not. same(wcg(x(1), x(2), x(3), x(4), x(5), x(6)), &
                       clebsch_gordan(t(1), t(2), t(3), t(4), t(5), t(6)))) &
          call fail_row('wcg', t)
        if (.not. same(wracahw(x(1), x(2), x(3), x(4), x(5), x(6)), &
                       racah_w(t(1), t(2), t(3), t(4), t(5), t(6)))) call fail_row('wracahw', t)
        if (.not. same(wgaunt(x(1), x(2), x(3), x(4), x(5), x(6)), &
                       gaunt(t(1), t(2), t(3), t(4), t(5), t(6)))) call fail_row('wgaunt', t)
        if (.not. same(wgaunt_real(x(1), x(2), x(3), x(4), x(5), x(6)), &
                       gaunt_real(t(1), t(2), t(3), t(4), t(5), t(6)))) &
          call fail_row('wgaunt_real', t)
      end do
    end do
    ! A table of zeros would compare nothing.
    do f = 1, size(names)
      if (nonzero(f) < 2) call fail(trim(names(f)) // ': fewer than two nonzero rows')
    end do
  end subroutine check_six

  subroutine check_nine()
    integer, parameter :: rows(9, 7) = reshape([ &
      2, 2, 2, 2, 2, 2, 2, 2, 2, &
      2, 2, 0, 2, 2, 0, 0, 0, 0, &
      1, 1, 2, 1, 1, 2, 2, 2, 4, &
      1, 1, 0, 1, 1, 2, 2, 2, 2, &
      3, 1, 2, 3, 1, 4, 2, 2, 2, &
      4, 6, 8, 6, 4, 8, 6, 6, 4, &
      21, 19, 10, 17, 23, 8, 12, 14, 10], [9, 7])
    integer :: k, nonzero
    integer :: t(9)
    real(c_double) :: x(9)

    nonzero = 0
    do k = 1, size(rows, 2)
      t = rows(:, k)
      x = 0.5_c_double * real(t, c_double) - 1.0e-12_c_double
      if (wigner9j(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9)) /= 0.0_c_double) &
        nonzero = nonzero + 1
      if (.not. same(w9j(x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8), x(9)), &
                     wigner9j(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9)))) &
        call fail_row('w9j', t)
      if (.not. same(wfanox(x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8), x(9)), &
                     fano_x(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9)))) &
        call fail_row('wfanox', t)
    end do
    if (nonzero < 2) call fail('w9j: fewer than two nonzero rows')
  end subroutine check_nine

  subroutine fail_row(name, t)
    character(len=*), intent(in) :: name
    integer, intent(in) :: t(:)
    write (0, '(A, A, *(1X, I0))') name, ' differs from the core at two-j', t
    call fail(name)
  end subroutine fail_row

  ! Values that do not depend on the core agreeing with itself.
  subroutine check_known_values()
    real(c_double) :: g, ulp

    if (.not. same(w3j(0.5_c_double, 0.5_c_double, 1.0_c_double, &
                       0.5_c_double, -0.5_c_double, 0.0_c_double), wigner3j(1, 1, 2, 1, -1, 0))) &
      call fail('w3j(1/2 1/2 1; 1/2 -1/2 0)')
    ! Y(0,0)^3 integrates to 1/(2 sqrt(pi)).
    g = wgaunt(0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double)
    ulp = spacing(0.28209479177387814_c_double)
    if (abs(g - 0.28209479177387814_c_double) > 2 * ulp) call fail('wgaunt(0 0 0 0 0 0)')
    ! (1 1 0; 0 0 0) = -1/sqrt(3); (1/2 1/2 1; 1/2 -1/2 0) = 1/sqrt(6).
    g = w3j(1.0_c_double, 1.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double)
    if (abs(g + 0.5773502691896258_c_double) > 2 * spacing(g)) call fail('w3j(1 1 0; 0 0 0)')
    g = w3j(0.5_c_double, 0.5_c_double, 1.0_c_double, 0.5_c_double, -0.5_c_double, 0.0_c_double)
    if (abs(g - 0.4082482904638631_c_double) > 2 * spacing(g)) &
      call fail('w3j(1/2 1/2 1; 1/2 -1/2 0) value')
  end subroutine check_known_values

  ! The binding's matrix, read as u(-l:l, -l:l), against the C layout
  ! U[mu][m] = out[(mu+l)*(2l+1) + (m+l)].
  subroutine check_real_ylm()
    complex(c_double_complex), parameter :: junk = (7.0_c_double, -7.0_c_double)
    complex(c_double_complex), allocatable :: u(:, :), v(:)
    complex(c_double_complex) :: untouched(1)
    integer :: l, m, mu, n

    do l = 0, 6
      n = 2 * l + 1
      allocate (u(-l:l, -l:l), v(0:n * n - 1))
      u = junk
      v = junk
      call wreal_ylm_in_complex_ylm(l, u)
      call ondrel_real_ylm_in_complex_ylm(l, v)
      do mu = -l, l
        do m = -l, l
          if (.not. same_complex(u(m, mu), v((mu + l) * n + (m + l)))) then
            write (0, '(A, 3(1X, I0))') 'real_ylm l m mu', l, m, mu
            call fail('wreal_ylm_in_complex_ylm layout')
          end if
        end do
      end do
      if (l == 1) then
        ! S(1,1) = q (Y(1,-1) - Y(1,1)), S(1,-1) = i q (Y(1,-1) + Y(1,1)), S(1,0) = Y(1,0).
        if (.not. (same_complex(u(0, 0), (1.0_c_double, 0.0_c_double)) &
                   .and. same_complex(u(1, -1), cmplx(q, 0.0_c_double, c_double_complex)) &
                   .and. same_complex(u(1, 1), cmplx(-q, 0.0_c_double, c_double_complex)) &
                   .and. same_complex(u(-1, -1), cmplx(0.0_c_double, q, c_double_complex)) &
                   .and. same_complex(u(-1, 1), cmplx(0.0_c_double, q, c_double_complex)) &
                   .and. same_complex(u(0, 1), (0.0_c_double, 0.0_c_double)) &
                   .and. same_complex(u(1, 0), (0.0_c_double, 0.0_c_double)))) &
          call fail('wreal_ylm_in_complex_ylm(1)')
      end if
      deallocate (u, v)
    end do

    untouched = junk
    call wreal_ylm_in_complex_ylm(-1, untouched)
    if (.not. same_complex(untouched(1), junk)) call fail('wreal_ylm_in_complex_ylm(-1) wrote')
  end subroutine check_real_ylm

end program ondrel_test
