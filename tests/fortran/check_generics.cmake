# Compile-time checks of the module's generic names: generics_resolve.f90 must
# compile with -Wconversion-extra -Werror (each form resolves, with its result kind),
# and each call below, which mixes kinds or passes an array of the wrong rank or
# kind, must be refused for want of a specific procedure.
#   cmake -DFC=<gfortran> -DMODULE_DIR=<dir of ondrel.mod> -DSOURCE_DIR=<dir>
#         -DWORK_DIR=<dir> -P check_generics.cmake
cmake_minimum_required(VERSION 3.20)
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${FC} -fsyntax-only -Wconversion-extra -Werror -I${MODULE_DIR}
                        ${SOURCE_DIR}/generics_resolve.f90
  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "generics_resolve.f90 does not compile:\n${out}")
endif()

set(refused
  "d = w3j(1.0, 1.0d0, 0.0, 0.0, 0.0, 0.0)"
  "d = w6j(1, 1, 1, 1, 1, 1.0d0)"
  "d = wcg(0.5d0, 0.5d0, 0.5d0, -0.5d0, 1, 0)"
  "d = w9j(1, 1, 1, 1, 1, 1, 1, 1, 1.0)"
  "d = wgaunt(1_8, 0_8, 1_8, 0_8, 0_8, 0_8)"
  "d = w3j_cr(1, 1.0d0, 0.0d0, 0.0d0, 0.0d0, 0.0d0)"
  "d = wgaunt_real(1.0_16, 0.0_16, 1.0_16, 0.0_16, 0.0_16, 0.0_16)"
  "call wreal_ylm_in_complex_ylm(1, w)"
  "call wreal_ylm_in_complex_ylm(1, f)"
  "call wreal_ylm_in_complex_ylm(1, w(1, 1, 1))"
  "if (w3j_within_limits(1, 1.0d0, 0, 0, 0, 0)) d = 1"
  "if (wfanox_within_limits(1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0d0)) d = 1")
set(n 0)
foreach(call IN LISTS refused)
  math(EXPR n "${n} + 1")
  set(file ${WORK_DIR}/refused_${n}.f90)
  file(WRITE ${file} "program refused
  use ondrel
  implicit none
  real(8) :: d
  complex(8) :: w(3, 3, 3)
  complex(4) :: f(3, 3)
  d = 0
  w = 0
  f = 0
  ${call}
  print *, d, w, f
end program refused
")
  execute_process(COMMAND ${FC} -fsyntax-only -I${MODULE_DIR} ${file}
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0 OR NOT out MATCHES "no specific (function|subroutine) for the generic")
    message(FATAL_ERROR "not refused for want of a specific procedure: ${call}\n${out}")
  endif()
endforeach()
