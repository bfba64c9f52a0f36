! Uses the installed module ondrel: each kind of momenta, an elemental call, the
! correctly rounded form, a series and the checked matrix.
program consumer
  use ondrel
  implicit none
  real(8) :: x, y, z(3)
  real(4) :: s
  complex(8) :: u(-1:1, -1:1)
  real(8), allocatable :: v(:)
  real(8) :: j3min
  integer :: n
  x = w3j(1d0, 1d0, 0d0, 0d0, 0d0, 0d0)
  y = wcg(0.5d0, 0.5d0, 0.5d0, -0.5d0, 0d0, 0d0)
  if (abs(x + 0.5773502691896257d0) > 1d-15 .or. abs(y - sqrt(0.5d0)) > 1d-15) then
    print '(a)', 'wrong values'
    stop 1
  end if
  s = w3j(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)
  z = w3j(1d0, 1d0, [0d0, 1d0, 2d0], 0d0, 0d0, 0d0)
  if (w3j(1, 1, 0, 0, 0, 0) /= x .or. abs(s - real(x, 4)) > 1e-7 .or. z(1) /= x &
      .or. z(2) /= 0d0 .or. abs(w3j_cr(1, 1, 0, 0, 0, 0) - x) > 1d-15) then
    print '(a)', 'wrong generic values'
    stop 1
  end if
  call w3j_series_j3(1d0, 1d0, 0d0, 0d0, v, j3min, n)
  if (n /= 3 .or. j3min /= 0d0 .or. v(1) /= w3j_cr(1, 1, 0, 0, 0, 0)) then
    print '(a)', 'wrong series'
    stop 1
  end if
  u = (9d0, 9d0)
  call wreal_ylm_in_complex_ylm(1, u)
  if (u(0, 0) /= (1d0, 0d0) .or. abs(real(u(1, -1)) - sqrt(0.5d0)) > 1d-15) then
    print '(a)', 'wrong matrix'
    stop 1
  end if
  print '(a)', 'ok'
end program consumer
