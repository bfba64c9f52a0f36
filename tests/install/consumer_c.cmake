# Builds and runs a C program against the installed prefix, with flags from ondrel.pc.
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ondrel RESULT_VARIABLE rc
                OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config ondrel failed: ${err}")
endif()
if(NOT flags MATCHES "-I${PREFIX}/${INCLUDEDIR}" OR NOT flags MATCHES "-L${PREFIX}/${LIBDIR}")
  message(FATAL_ERROR "pkg-config ondrel does not point into the prefix: ${flags}")
endif()
execute_process(COMMAND ${PKG_CONFIG} --static --libs ondrel OUTPUT_VARIABLE static_libs)
foreach(l -londrel -lflint -lmpfr -lgmp)
  if(NOT static_libs MATCHES "${l}")
    message(FATAL_ERROR "pkg-config --static --libs ondrel lacks ${l}: ${static_libs}")
  endif()
endforeach()

separate_arguments(flags UNIX_COMMAND "${flags}")
set(exe ${WORK_DIR}/consumer_c)
execute_process(COMMAND ${CC} -std=c11 -Wall -Wextra -Werror ${SOURCE_DIR}/consumer.c -o ${exe}
                        ${flags} -lmpfr -Wl,-rpath,${PREFIX}/${LIBDIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the C consumer does not build:\n${out}")
endif()
execute_process(COMMAND ${exe} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "ok\n")
  message(FATAL_ERROR "the C consumer: status ${rc}, output '${out}', errors '${err}'")
endif()
