! Uses the installed module ondrel.
program consumer
  use ondrel
  implicit none
  real(8) :: x, y
  x = w3j(1d0, 1d0, 0d0, 0d0, 0d0, 0d0)
  y = wcg(0.5d0, 0.5d0, 0.5d0, -0.5d0, 0d0, 0d0)
  if (abs(x + 0.5773502691896257d0) > 1d-15 .or. abs(y - sqrt(0.5d0)) > 1d-15) then
    print '(a)', 'wrong values'
    stop 1
  end if
  print '(a)', 'ok'
end program consumer
