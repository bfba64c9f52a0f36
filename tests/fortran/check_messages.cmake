# Runs ondrel_reject and compares its standard error, line by line and whole, with
# the one message each rejected call must write: out of range for an argument whose
# doubled value does not fit 32 bits (the infinities too), not a half-integer
# otherwise (NaN too), as the first refused argument decides.
#   cmake -DPROGRAM=<path to ondrel_reject> -P check_messages.cmake
cmake_minimum_required(VERSION 3.20)
set(expected
  "ondrel(Fortran): w3j: argument is not a half-integer"
  "ondrel(Fortran): w6j: argument is not a half-integer"
  "ondrel(Fortran): w9j: argument is not a half-integer"
  "ondrel(Fortran): wcg: argument out of range"
  "ondrel(Fortran): wracahw: argument is not a half-integer"
  "ondrel(Fortran): wfanox: argument out of range"
  "ondrel(Fortran): wgaunt: argument out of range"
  "ondrel(Fortran): wgaunt_real: argument out of range"
  "ondrel(Fortran): w3j: argument is not a half-integer"
  "ondrel(Fortran): w6j: argument out of range"
  "ondrel(Fortran): w9j: argument out of range")

execute_process(COMMAND ${PROGRAM}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ondrel_reject exited with ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()

# Every line ends in a newline, so the text is the lines joined and terminated.
list(JOIN expected "\n" want)
string(APPEND want "\n")
if(NOT err STREQUAL want)
  message(FATAL_ERROR "standard error differs\n--- expected:\n${want}--- got:\n${err}---")
endif()
