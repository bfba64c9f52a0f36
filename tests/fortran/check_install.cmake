# Installs the build tree into a fresh prefix, then compiles and runs the README's
# Fortran example against it with nothing but -I, -L and -londrel_f03: the module
# must sit next to ondrel.h, and libondrel.so.0 must be found through the
# binding's own run path.
#   cmake -DBUILD_DIR=<dir> -DPREFIX=<dir> -DFC=<gfortran> -DSOURCE=<example.f90> -P check_install.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install into ${PREFIX} failed:\n${err}")
endif()

file(GLOB_RECURSE modules ${PREFIX}/*/ondrel.mod)
file(GLOB_RECURSE headers ${PREFIX}/*/ondrel.h)
file(GLOB_RECURSE libraries ${PREFIX}/*/libondrel_f03.so)
if(NOT modules OR NOT headers OR NOT libraries)
  message(FATAL_ERROR "install tree lacks ondrel.mod, ondrel.h or libondrel_f03.so")
endif()
get_filename_component(module_dir ${modules} DIRECTORY)
get_filename_component(header_dir ${headers} DIRECTORY)
get_filename_component(lib_dir ${libraries} DIRECTORY)
if(NOT module_dir STREQUAL header_dir)
  message(FATAL_ERROR "ondrel.mod is in ${module_dir}, ondrel.h in ${header_dir}")
endif()

set(work ${PREFIX}/example)
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${FC} ${SOURCE} -I${module_dir} -L${lib_dir} -Wl,-rpath,${lib_dir}
                        -londrel_f03 -o ${work}/demo
  WORKING_DIRECTORY ${work} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling the example failed:\n${out}${err}")
endif()
execute_process(COMMAND ${work}/demo RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(CONCAT want "-.577350269190\n.707106781187\n.166666666667\n3\n-.577350269190\n-.577350\n"
            " -0.5774  0.0000  0.3651\n-.577350269190\n0.0 3 -0.5774  0.0000  0.3651\n"
            "  0.7071  0.0000\n")
if(NOT rc EQUAL 0 OR NOT out STREQUAL want OR NOT err STREQUAL "")
  message(FATAL_ERROR "example exited with ${rc}\n--- expected:\n${want}--- got:\n${out}---\n${err}")
endif()
