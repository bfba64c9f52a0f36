program demo
  use ondrel
  implicit none
  ! Momenta and projections are plain reals, integers or half-integers.
  print '(F0.12)', w3j(1.0d0, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)   ! (1 1 0; 0 0 0) = -1/sqrt(3)
  print '(F0.12)', wcg(0.5d0, 0.5d0, 0.5d0, -0.5d0, 1.0d0, 0.0d0)  ! <1/2 1/2; 1/2 -1/2|1 0> = 1/sqrt(2)
  print '(F0.12)', w6j(1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0, 1.0d0)   ! {1 1 1; 1 1 1} = 1/6
  print '(I0)', to_tj(1.5d0)                                       ! 3, the doubled value
end program demo
