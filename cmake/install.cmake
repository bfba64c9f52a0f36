# Installation as a package: the export set of the libraries, a CMake package
# (find_package(ondrel) giving ondrel::ondrel and ondrel::ondrel_f03) and pkg-config files.
include(CMakePackageConfigHelpers)

set(ONDREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ondrel)

# The Fortran binding joins the export set when it is built.  Its own CMakeLists may have
# put it there already, and a target may appear in an export set only once.
if(TARGET ondrel_f03)
  set(ONDREL_F03_EXPORTED FALSE)
  if(EXISTS ${PROJECT_SOURCE_DIR}/src/fortran/CMakeLists.txt)
    file(READ ${PROJECT_SOURCE_DIR}/src/fortran/CMakeLists.txt _ondrel_fortran_cmake)
    if(_ondrel_fortran_cmake MATCHES "EXPORT[ \t\r\n]+ondrelTargets")
      set(ONDREL_F03_EXPORTED TRUE)
    endif()
  endif()
  if(NOT ONDREL_F03_EXPORTED)
    install(TARGETS ondrel_f03 EXPORT ondrelTargets
      LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endif()

install(EXPORT ondrelTargets NAMESPACE ondrel:: DESTINATION ${ONDREL_CMAKE_DIR}
        FILE ondrelTargets.cmake)

# The package finds FLINT itself (no pkg-config file on Debian); these are its hints.
get_filename_component(ONDREL_FLINT_LIBRARY_DIR ${FLINT_LIBRARY} DIRECTORY)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ondrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ondrelConfig.cmake INSTALL_DESTINATION ${ONDREL_CMAKE_DIR})
# The soname is libondrel.so.0 for every 0.x release.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ondrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ondrelConfig.cmake
              ${PROJECT_BINARY_DIR}/ondrelConfigVersion.cmake
        DESTINATION ${ONDREL_CMAKE_DIR})

# pkg-config files name the prefix they are installed into, which cmake --install --prefix
# may choose after configuring: they are configured now with the prefix left open (or
# relative to the file itself), and completed when they are installed.
function(ondrel_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
set(ONDREL_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# A relative library directory makes the files relocatable: the prefix is found from the
# file's own place, ${pcfiledir}, so that a moved tree still works.  An absolute one can
# only name the install prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ONDREL_PC_PREFIX "@ONDREL_PC_PREFIX@")
else()
  set(ONDREL_PC_PREFIX "\${pcfiledir}")
  string(REPLACE "/" ";" _ondrel_pc_parts "${ONDREL_PC_DIR}")
  foreach(_part ${_ondrel_pc_parts})
    if(NOT _part STREQUAL "" AND NOT _part STREQUAL ".")
      string(APPEND ONDREL_PC_PREFIX "/..")
    endif()
  endforeach()
endif()
ondrel_pc_path(ONDREL_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
ondrel_pc_path(ONDREL_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")

# FLINT outside the compiler's own directories needs its paths spelled out.
set(ONDREL_PC_FLINT_CFLAGS "")
if(NOT FLINT_INCLUDE_DIR IN_LIST CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES)
  set(ONDREL_PC_FLINT_CFLAGS " -I${FLINT_INCLUDE_DIR}")
endif()
set(ONDREL_PC_FLINT_LIBS "-lflint")
if(NOT ONDREL_FLINT_LIBRARY_DIR IN_LIST CMAKE_C_IMPLICIT_LINK_DIRECTORIES)
  set(ONDREL_PC_FLINT_LIBS "-L${ONDREL_FLINT_LIBRARY_DIR} -lflint")
endif()

function(ondrel_install_pc name)
  set(open ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${name}.pc.in ${open} @ONLY)
  # The completed file is kept per prefix, so that installs into two prefixes at once
  # do not write the same file.
  install(CODE "
    file(READ \"${open}\" _ondrel_pc)
    string(REPLACE \"@ONDREL_PC_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" _ondrel_pc \"\${_ondrel_pc}\")
    string(MD5 _ondrel_pc_key \"\${CMAKE_INSTALL_PREFIX}\")
    set(_ondrel_pc_file \"${PROJECT_BINARY_DIR}/pkgconfig/\${_ondrel_pc_key}/${name}.pc\")
    file(WRITE \"\${_ondrel_pc_file}\" \"\${_ondrel_pc}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${ONDREL_PC_DIR}\" TYPE FILE
         FILES \"\${_ondrel_pc_file}\")")
endfunction()

ondrel_install_pc(ondrel)
if(TARGET ondrel_f03)
  ondrel_install_pc(ondrel_f03)
endif()
