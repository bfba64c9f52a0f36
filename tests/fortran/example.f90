program demo
  use ondrel
  implicit none
  complex(8) :: u(-1:1, -1:1)
  real(8), allocatable :: v(:)
  real(8) :: j3min
  integer :: n
  ! Momenta and projections are plain reals, integers or half-integers.
  print '(F0.12)', w3j(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)   ! (1 1 0; 0 0 0) = -1/sqrt(3)
  print '(F0.12)', wcg(0.5d0, 0.5d0, 0.5d0, -0.5d0, 1.0d0, 0.0d0)  ! <1/2 1/2; 1/2 -1/2|1 0> = 1/sqrt(2)
  print '(F0.12)', w6j(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)   ! {1 1 1; 1 1 1} = 1/6
  print '(I0)', to_tj(1.5d0)                                       ! 3, the doubled value
  ! Default integers are j itself; real(4) momenta give a real(4) result.
  print '(F0.12)', w3j(1, 1, 0, 0, 0, 0)                           ! -1/sqrt(3) again
  print '(F0.6)', w3j(1.0, 1.0, 0.0, 0.0, 0.0, 0.0)                ! in single precision
  ! Elemental: any argument may be an array; here (1 1 j3; 0 0 0) for j3 = 0, 1, 2.
  print '(3F8.4)', w3j(1.0d0, 1.0d0, [0.0d0, 1.0d0, 2.0d0], 0.0d0, 0.0d0, 0.0d0)
  ! The exact value rounded once to the nearest double.
  print '(F0.12)', w3j_cr(1, 1, 0, 0, 0, 0)
  ! A whole series, correctly rounded: (1 1 j3; 0 0 0) for j3 = j3min, ..., j3min + n - 1.
  call w3j_series_j3(1.0d0, 1.0d0, 0.0d0, 0.0d0, v, j3min, n)
  print '(F3.1, I2, 3F8.4)', j3min, n, v                           ! 0.0 3 -0.5774 0.0000 0.3651
  ! u(m, mu) is the coefficient of Y(1,mu) in the real harmonic S(1,m).
  call wreal_ylm_in_complex_ylm(1, u)
  print '(2F8.4)', u(1, -1)                                        ! 1/sqrt(2)
end program demo
