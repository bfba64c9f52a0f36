! Checks the rank-2 form of the harmonic matrix against the core's double variant,
! on arrays of exact and larger extents, sections in the middle of an array and
! strided ones, and that a rank-1 array still reaches the assumed-size form.
program ondrel_matrix_test
  use, intrinsic :: iso_c_binding, only: c_int, c_double, c_double_complex
  use, intrinsic :: iso_fortran_env, only: int64
  use ondrel
  implicit none

  interface
    subroutine ondrel_real_ylm_in_complex_ylm(l, u) bind(C)
      import :: c_int, c_double_complex
      integer(c_int), value :: l
      complex(c_double_complex) :: u(*)
    end subroutine ondrel_real_ylm_in_complex_ylm
  end interface

  integer :: failures = 0

  call check_real_ylm_2d()
  call stop_on_failures()

contains

  include 'failures.inc'

  ! Bit-for-bit equality of both parts, including the sign of a zero.
  elemental logical function same_complex(a, b)
    complex(c_double_complex), intent(in) :: a, b
    same_complex = transfer(real(a), 0_int64) == transfer(real(b), 0_int64) .and. &
                   transfer(aimag(a), 0_int64) == transfer(aimag(b), 0_int64)
  end function same_complex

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

end program ondrel_matrix_test
