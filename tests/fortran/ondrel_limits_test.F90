! Checks the limit functions X_within_limits of the module: in every form (real(8),
! real(4), default integer) each agrees with the core's X_within_limits of the
! doubled arguments, on a table of argument sets inside, at and beyond the limits;
! a refused argument (not a half-integer, or out of the two-j range) gives false;
! the calls are elemental and write nothing (the test's standard error is compared
! with an empty file).  Also the version of the loaded library.
program ondrel_limits_test
  use, intrinsic :: iso_c_binding, only: c_int, c_float, c_double
  use, intrinsic :: ieee_arithmetic, only: ieee_value, ieee_quiet_nan, ieee_positive_inf, &
                                           ieee_negative_inf
  use ondrel
  implicit none

  interface
    function wigner3j_within_limits(a, b, c, d, e, f) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f
      integer(c_int) :: wigner3j_within_limits
    end function wigner3j_within_limits
    function wigner6j_within_limits(a, b, c, d, e, f) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f
      integer(c_int) :: wigner6j_within_limits
    end function wigner6j_within_limits
    function clebsch_gordan_within_limits(a, b, c, d, e, f) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f
      integer(c_int) :: clebsch_gordan_within_limits
    end function clebsch_gordan_within_limits
    function racah_w_within_limits(a, b, c, d, e, f) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f
      integer(c_int) :: racah_w_within_limits
    end function racah_w_within_limits
    function gaunt_within_limits(a, b, c, d, e, f) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f
      integer(c_int) :: gaunt_within_limits
    end function gaunt_within_limits
    function gaunt_real_within_limits(a, b, c, d, e, f) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f
      integer(c_int) :: gaunt_real_within_limits
    end function gaunt_real_within_limits
    function wigner9j_within_limits(a, b, c, d, e, f, g, h, i) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f, g, h, i
      integer(c_int) :: wigner9j_within_limits
    end function wigner9j_within_limits
    function fano_x_within_limits(a, b, c, d, e, f, g, h, i) bind(C)
      import :: c_int
      integer(c_int), value :: a, b, c, d, e, f, g, h, i
      integer(c_int) :: fano_x_within_limits
    end function fano_x_within_limits
  end interface

  ! Two-j arguments: small, at the factorial limit (j1 + j2 + j3 + 1 = 20020 for a 3j
  ! symbol), one past it, far past it, rule zeros at any size, the Gaunt families'
  ! 2l + 1 = 20011 edge, and sets whose answer changes when two arguments swap.
  integer(c_int), parameter :: rows6(6, 13) = reshape([ &
    2, 2, 2, 0, 0, 0, &
    2, 2, 0, 0, 0, 0, &
    13346, 13346, 13346, 0, 0, 0, &
    13346, 13346, 13346, 2, -2, 0, &
    13346, 13346, 13348, 2, -2, 0, &
    13346, 13346, 13344, 0, 0, 0, &
    20010, 20010, 20010, 20010, 20010, 20010, &
    20010, 20010, 2, 0, 0, 0, &
    20010, 0, 20010, 0, 20010, 0, &
    40000, 40000, 40000, 0, 0, 0, &
    40000, 2, 2, 0, 0, 0, &
    1000000, 1000000, 1000000, 1000000, 1000000, 1000000, &
    13862, 6544, 12920, 13210, 7284, 13786], [6, 13])
  integer(c_int), parameter :: rows9(9, 7) = reshape([ &
    2, 2, 2, 2, 2, 2, 2, 2, 2, &
    2, 2, 4, 2, 2, 4, 4, 4, 8, &
    4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, &
    8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000, 8000, &
    20000, 20000, 2, 20000, 20000, 2, 2, 2, 0, &
    1000000, 2, 2, 2, 2, 2, 2, 2, 2, &
    10000, 9994, 9988, 9940, 10002, 10020, 9932, 9946, 10026], [9, 7])

  integer :: failures = 0, k, seen_true = 0, seen_false = 0
  integer(c_int) :: t(9)
  real(c_double) :: x(9), bad8, nan, inf
  real(c_float) :: s(9)
  integer :: j(9)
  logical :: row(3)
  real(c_double) :: w(3), want(3)
  character(len=:), allocatable :: version

  do k = 1, size(rows6, 2)
    call forms(rows6(:, k))
    call agree('w3j', t(1:6), wigner3j_within_limits(t(1), t(2), t(3), t(4), t(5), t(6)) /= 0, &
               w3j_within_limits(x(1), x(2), x(3), x(4), x(5), x(6)), &
               w3j_within_limits(s(1), s(2), s(3), s(4), s(5), s(6)), &
               w3j_within_limits(j(1), j(2), j(3), j(4), j(5), j(6)))
    call agree('w6j', t(1:6), wigner6j_within_limits(t(1), t(2), t(3), t(4), t(5), t(6)) /= 0, &
               w6j_within_limits(x(1), x(2), x(3), x(4), x(5), x(6)), &
               w6j_within_limits(s(1), s(2), s(3), s(4), s(5), s(6)), &
               w6j_within_limits(j(1), j(2), j(3), j(4), j(5), j(6)))
    call agree('wcg', t(1:6), &
               clebsch_gordan_within_limits(t(1), t(2), t(3), t(4), t(5), t(6)) /= 0, &
               wcg_within_limits(x(1), x(2), x(3), x(4), x(5), x(6)), &
               wcg_within_limits(s(1), s(2), s(3), s(4), s(5), s(6)), &
               wcg_within_limits(j(1), j(2), j(3), j(4), j(5), j(6)))
    call agree('wracahw', t(1:6), racah_w_within_limits(t(1), t(2), t(3), t(4), t(5), t(6)) /= 0, &
               wracahw_within_limits(x(1), x(2), x(3), x(4), x(5), x(6)), &
               wracahw_within_limits(s(1), s(2), s(3), s(4), s(5), s(6)), &
               wracahw_within_limits(j(1), j(2), j(3), j(4), j(5), j(6)))
    call agree('wgaunt', t(1:6), gaunt_within_limits(t(1), t(2), t(3), t(4), t(5), t(6)) /= 0, &
               wgaunt_within_limits(x(1), x(2), x(3), x(4), x(5), x(6)), &
               wgaunt_within_limits(s(1), s(2), s(3), s(4), s(5), s(6)), &
               wgaunt_within_limits(j(1), j(2), j(3), j(4), j(5), j(6)))
    call agree('wgaunt_real', t(1:6), &
               gaunt_real_within_limits(t(1), t(2), t(3), t(4), t(5), t(6)) /= 0, &
               wgaunt_real_within_limits(x(1), x(2), x(3), x(4), x(5), x(6)), &
               wgaunt_real_within_limits(s(1), s(2), s(3), s(4), s(5), s(6)), &
               wgaunt_real_within_limits(j(1), j(2), j(3), j(4), j(5), j(6)))
  end do
  do k = 1, size(rows9, 2)
    call forms(rows9(:, k))
    call agree('w9j', t, wigner9j_within_limits(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), &
                                          t(9)) /= 0, &
               w9j_within_limits(x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8), x(9)), &
               w9j_within_limits(s(1), s(2), s(3), s(4), s(5), s(6), s(7), s(8), s(9)), &
               w9j_within_limits(j(1), j(2), j(3), j(4), j(5), j(6), j(7), j(8), j(9)))
    call agree('wfanox', t, fano_x_within_limits(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), &
                                          t(9)) /= 0, &
               wfanox_within_limits(x(1), x(2), x(3), x(4), x(5), x(6), x(7), x(8), x(9)), &
               wfanox_within_limits(s(1), s(2), s(3), s(4), s(5), s(6), s(7), s(8), s(9)), &
               wfanox_within_limits(j(1), j(2), j(3), j(4), j(5), j(6), j(7), j(8), j(9)))
  end do
  ! The table must hold both answers for the agreement to mean something.
  if (seen_true == 0 .or. seen_false == 0) call fail('the table gives one answer only')

  ! Refused arguments: false, and nothing written.
  nan = ieee_value(0.0_c_double, ieee_quiet_nan)
  inf = ieee_value(0.0_c_double, ieee_positive_inf)
  call refused(0.25_c_double, '0.25')
  call refused(0.5_c_double + 1.0e-6_c_double, '0.5 + 1e-6')
  call refused(nan, 'NaN')
  call refused(inf, 'infinity')
  call refused(ieee_value(0.0_c_double, ieee_negative_inf), '-infinity')
  call refused(1.0e10_c_double, '1d10')
  call refused(2.0_c_double**30, '2**30')
  call refused(-huge(1.0_c_double), '-huge')
  if (w3j_within_limits(2**30, 0, 0, 0, 0, 0)) call fail('integer 2**30 accepted')
  if (w6j_within_limits(1, 1, 1, 1, 1, huge(0))) call fail('integer huge accepted')
  if (wgaunt_within_limits(0, 0, 0, 0, 0, -2**30 - 1)) call fail('integer -2**30-1 accepted')
  if (w9j_within_limits(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.25)) &
    call fail('real(4) 0.25 accepted')
  ! The extreme integers whose doubles fit are accepted, and break a triangle.
  if (.not. w3j_within_limits(2**30 - 1, 0, 0, 0, 0, 0)) call fail('integer 2**30 - 1 refused')
  if (.not. w3j_within_limits(-2**30, 0, 0, 0, 0, 0)) call fail('integer -2**30 refused')
  ! A half-integer within the tolerance is accepted.
  if (.not. wcg_within_limits(0.5_c_double + 1.0e-12_c_double, 0.5_c_double, 0.5_c_double, &
                              -0.5_c_double, 1.0_c_double, 0.0_c_double)) &
    call fail('0.5 + 1e-12 refused')

  ! Elemental, and the guard that keeps a program from stopping: the element
  ! beyond the limit is left alone, the others are evaluated.
  row = w6j_within_limits(1, 1, [1, 20000, 2], 1, 1, 1)
  if (any(row .neqv. [.true., .true., .true.])) call fail('w6j rule zeros')
  ! {j1 6000 6000; 6000 6000 6000}: the smallest quadruple sum is 18000 + j1 for
  ! j1 = 1, 2 and 24000 for j1 = 6000, past the limit.
  row = w6j_within_limits([1.0d0, 6000.0d0, 2.0d0], 6000.0d0, 6000.0d0, 6000.0d0, &
                          6000.0d0, 6000.0d0)
  if (any(row .neqv. [w6j_within_limits(1, 6000, 6000, 6000, 6000, 6000), &
                      w6j_within_limits(6000, 6000, 6000, 6000, 6000, 6000), &
                      w6j_within_limits(2, 6000, 6000, 6000, 6000, 6000)])) &
    call fail('w6j elementwise')
  if (any(row .neqv. [.true., .false., .true.])) call fail('w6j limits at 6000')
  w = -1.0_c_double
  where (row) w = w6j([1.0d0, 6000.0d0, 2.0d0], 6000.0d0, 6000.0d0, 6000.0d0, 6000.0d0, 6000.0d0)
  want = [w6j(1, 6000, 6000, 6000, 6000, 6000), -1.0_c_double, w6j(2, 6000, 6000, 6000, 6000, 6000)]
  if (any(w /= want) .or. any(want == 0.0_c_double)) call fail('guarded w6j')

  ! The version of the loaded library, that of the build.
  version = ondrel_version()
  if (version /= ONDREL_TEST_VERSION) call fail('ondrel_version() = "' // version // '"')
  deallocate (version)  ! a main program's variables live to the end: free it for leak checks

  call stop_on_failures()

contains

  include 'failures.inc'

  ! x, s and j: the two-j integers r as real(8), real(4) and, when all are even,
  ! default integers (otherwise j is left 0, a set every check accepts).
  subroutine forms(r)
    integer(c_int), intent(in) :: r(:)
    t = 0
    t(1:size(r)) = r
    x = 0.5_c_double * real(t, c_double)
    s = real(x, c_float)
    j = 0
    if (all(mod(t, 2) == 0)) j = t / 2
  end subroutine forms

  ! The three forms against the core; the integer form only where it applies.
  subroutine agree(name, r, core, f8, f4, fi)
    character(len=*), intent(in) :: name
    integer(c_int), intent(in) :: r(:)
    logical, intent(in) :: core, f8, f4, fi
    character(len=120) :: args

    write (args, '(9(1X, I0))') r
    if (f8 .neqv. core) call fail(name // '_within_limits real(8) at' // trim(args))
    if (f4 .neqv. core) call fail(name // '_within_limits real(4) at' // trim(args))
    if (all(mod(r, 2) == 0) .and. (fi .neqv. core)) &
      call fail(name // '_within_limits integer at' // trim(args))
    if (core) then
      seen_true = seen_true + 1
    else
      seen_false = seen_false + 1
    end if
  end subroutine agree

  ! Every family refuses the argument, in the first or the last place.
  subroutine refused(bad, what)
    real(c_double), intent(in) :: bad
    character(len=*), intent(in) :: what
    bad8 = bad
      if (w3j_within_limits(bad8, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double)) call fail('w3j_within_limits accepts ' // what)
      if (w6j_within_limits(bad8, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double)) call fail('w6j_within_limits accepts ' // what)
      if (wcg_within_limits(bad8, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double)) call fail('wcg_within_limits accepts ' // what)
      if (wracahw_within_limits(bad8, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double)) call fail('wracahw_within_limits accepts ' // what)
      if (wgaunt_within_limits(bad8, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double)) call fail('wgaunt_within_limits accepts ' // what)
      if (wgaunt_real_within_limits(bad8, 0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double)) call fail('wgaunt_real_within_limits accepts ' // what)
      if (w9j_within_limits(0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, bad8)) &
        call fail('w9j_within_limits accepts ' // what)
      if (wfanox_within_limits(0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, &
                            0.0_c_double, 0.0_c_double, 0.0_c_double, 0.0_c_double, bad8)) &
        call fail('wfanox_within_limits accepts ' // what)
  end subroutine refused

end program ondrel_limits_test
