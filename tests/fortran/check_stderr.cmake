# Runs a program that must succeed and compares its whole standard error with a
# file of the lines it must write.
#   cmake -DPROGRAM=<program> -DEXPECTED=<file> -P check_stderr.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${EXPECTED} want)
execute_process(COMMAND ${PROGRAM}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(NOT err STREQUAL want)
  message(FATAL_ERROR "standard error differs\n--- expected:\n${want}--- got:\n${err}---")
endif()
