# Installs into one directory, moves the whole tree elsewhere, and builds and runs the
# consumers from the new place: the pkg-config files, the CMake package and the command
# find everything relative to where they are.  The man page renders and the bash
# completion loads from the moved tree.
set(installed ${WORK_DIR}/moved-from)
set(moved ${WORK_DIR}/moved-to)
file(REMOVE_RECURSE ${installed} ${moved})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
file(RENAME ${installed} ${moved})

file(GLOB_RECURSE _files "${moved}/*")
foreach(f ${_files})
  if(f MATCHES "\\.(pc|cmake)$")
    file(READ ${f} text)
    string(FIND "${text}" "${installed}" at)
    if(NOT at LESS 0)
      message(FATAL_ERROR "${f} names the directory it was installed into")
    endif()
  endif()
endforeach()

set(PREFIX ${moved})
set(WORK_DIR ${WORK_DIR}/moved-work)
file(MAKE_DIRECTORY ${WORK_DIR})
include(${SOURCE_DIR}/consumer_c.cmake)
set(PROJECT cxx)
set(LANGUAGE CXX)
set(COMPILER ${CXX})
include(${SOURCE_DIR}/consumer_cmake.cmake)

if(NOT TOOL)
  return()
endif()
execute_process(COMMAND ${moved}/${BINDIR}/ondrel 3j 1 1 0 0 0 0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "-0.5773502691896257\n")
  message(FATAL_ERROR "moved ondrel: status ${rc}, output '${out}', errors '${err}'")
endif()

set(page ${moved}/${MANDIR}/man1/ondrel.1)
find_program(MAN man)
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANPAGER=cat MANWIDTH=80 ${MAN} -l ${page}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "NAME[ \n]+ondrel +- +exact" OR NOT err STREQUAL "")
    message(FATAL_ERROR "man -l ${page}: status ${rc}, errors '${err}', output:\n${out}")
  endif()
elseif(NOT EXISTS ${page})
  message(FATAL_ERROR "not installed: ${page}")
endif()

set(completion ${moved}/${DATADIR}/bash-completion/completions/ondrel)
find_program(BASH bash)
if(BASH)
  execute_process(COMMAND ${BASH} -c "source '${completion}' && complete -p ondrel"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "complete -F _ondrel ondrel")
    message(FATAL_ERROR "bash completion ${completion}: status ${rc}, '${out}', '${err}'")
  endif()
elseif(NOT EXISTS ${completion})
  message(FATAL_ERROR "not installed: ${completion}")
endif()
