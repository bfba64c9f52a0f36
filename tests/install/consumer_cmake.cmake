# Configures, builds and runs the consumer project ${PROJECT} against the installed
# prefix with find_package(ondrel).
set(src ${SOURCE_DIR}/${PROJECT})
set(bin ${WORK_DIR}/${PROJECT}-build)
file(REMOVE_RECURSE ${bin})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${src} -B ${bin} -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_${LANGUAGE}_COMPILER=${COMPILER}
                        -DPKG_CONFIG_EXECUTABLE=${PKG_CONFIG}
                        -DONDREL_PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the ${PROJECT} consumer does not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${bin}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the ${PROJECT} consumer does not build:\n${out}")
endif()
file(GLOB programs ${bin}/consumer*)
list(FILTER programs EXCLUDE REGEX "\\.(cmake|txt)$")
if(NOT programs)
  message(FATAL_ERROR "the ${PROJECT} consumer built no program")
endif()
foreach(exe ${programs})
  if(IS_DIRECTORY ${exe})
    continue()
  endif()
  execute_process(COMMAND ${exe} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "ok")
    message(FATAL_ERROR "${exe}: status ${rc}, output '${out}', errors '${err}'")
  endif()
endforeach()
