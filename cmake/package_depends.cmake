# Run by cpack before it builds each package (CPACK_PROJECT_CONFIG_FILE):
# sets the Debian package's Depends from the programs themselves.
#
# The newest GLIBC_x.y symbol version the programs import is the oldest C
# library they run with: libc6 (>= x.y). A fully static build imports none
# and depends on nothing. The dynamic link mode also needs the shared C++
# runtime of the compiler's release or later, and libgcc.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(newest_glibc "")
foreach(program IN LISTS CPACK_BAY_PROGRAMS)
  execute_process(COMMAND ${CPACK_BAY_OBJDUMP} -T ${program}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    # A fully static executable has no dynamic symbol table at all.
    if(errors MATCHES "not a dynamic object")
      continue()
    endif()
    message(FATAL_ERROR "cannot read the symbol versions of ${program}: ${errors}")
  endif()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
  foreach(version IN LISTS versions)
    string(REPLACE "GLIBC_" "" version "${version}")
    if(newest_glibc STREQUAL "" OR version VERSION_GREATER newest_glibc)
      set(newest_glibc ${version})
    endif()
  endforeach()
endforeach()

set(depends "")
if(newest_glibc)
  list(APPEND depends "libc6 (>= ${newest_glibc})")
endif()
if(CPACK_BAY_LINK_MODE STREQUAL "dynamic")
  list(APPEND depends "libstdc++6 (>= ${CPACK_BAY_COMPILER_MAJOR})" "libgcc-s1")
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  message(STATUS "bay-state-tools: Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
else()
  message(STATUS "bay-state-tools: depends on nothing (fully static)")
endif()
