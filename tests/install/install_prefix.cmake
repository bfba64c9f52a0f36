# cmake --install into a fresh prefix, then checks what landed there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(lib ${PREFIX}/${LIBDIR})
set(expected
  ${PREFIX}/${INCLUDEDIR}/ondrel.h
  ${lib}/pkgconfig/ondrel.pc ${lib}/cmake/ondrel/ondrelConfig.cmake
  ${lib}/cmake/ondrel/ondrelConfigVersion.cmake ${lib}/cmake/ondrel/ondrelTargets.cmake)
set(libraries ondrel)
if(TOOL)
  list(APPEND expected ${PREFIX}/${BINDIR}/ondrel)
endif()
if(FORTRAN)
  list(APPEND expected ${PREFIX}/${INCLUDEDIR}/ondrel.mod ${lib}/pkgconfig/ondrel_f03.pc)
  list(APPEND libraries ondrel_f03)
endif()
foreach(f ${expected})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Each library: the real file, the soname link to it, and the link-time name to that.
foreach(name ${libraries})
  if(NOT EXISTS ${lib}/lib${name}.so.${VERSION} OR IS_SYMLINK ${lib}/lib${name}.so.${VERSION})
    message(FATAL_ERROR "lib${name}.so.${VERSION} is not installed as a file")
  endif()
  foreach(pair "so.0;so.${VERSION}" "so;so.0")
    list(GET pair 0 link)
    list(GET pair 1 target)
    file(READ_SYMLINK ${lib}/lib${name}.${link} points)
    if(NOT points STREQUAL "lib${name}.${target}")
      message(FATAL_ERROR "lib${name}.${link} points to '${points}', not lib${name}.${target}")
    endif()
  endforeach()
endforeach()

if(NOT TOOL)
  return()
endif()
# The installed command finds the installed library by its run path.
execute_process(COMMAND ${PREFIX}/${BINDIR}/ondrel 3j 1 1 0 0 0 0
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "-0.5773502691896257\n")
  message(FATAL_ERROR "installed ondrel: status ${rc}, output '${out}', errors '${err}'")
endif()
execute_process(COMMAND ${PREFIX}/${BINDIR}/ondrel --version OUTPUT_VARIABLE out)
if(NOT out STREQUAL "ondrel ${VERSION}\n")
  message(FATAL_ERROR "installed ondrel --version printed '${out}'")
endif()
