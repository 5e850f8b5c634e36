# The packages `cpack` makes from a build: a Debian package and a tarball
# holding what `cmake --install` installs (the programs, stripped, in
# /usr/sbin; the gzip'd manual pages in /usr/share/man; the changelog),
# named and versioned from the project:
#   bay-state-tools_<version>_<architecture>.deb
#   bay-state-tools-<version>-<architecture>.tar.gz
# The tarball unpacks below the root of a firmware image's tree (usr/...).

# The Debian architecture the programs are built for: the cross toolchain
# files name it; a native build asks dpkg, or names this machine's processor.
if(NOT PACKAGE_ARCHITECTURE)
  find_program(DPKG_PROGRAM dpkg)
  if(NOT CMAKE_CROSSCOMPILING AND DPKG_PROGRAM)
    execute_process(COMMAND ${DPKG_PROGRAM} --print-architecture
      OUTPUT_VARIABLE PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" PACKAGE_ARCHITECTURE)
  endif()
endif()
set(PACKAGE_ARCHITECTURE "${PACKAGE_ARCHITECTURE}" CACHE STRING
  "Debian architecture of the packages (armhf, arm64, amd64, ...)")

set(PACKAGE_MAINTAINER "Bay state tools maintainers <bay-state-tools@localhost>"
  CACHE STRING "Maintainer field of the Debian package: Name <address>")

set(CPACK_PACKAGE_NAME bay-state-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "disk layout state tools of a four-bay storage appliance")
set(CPACK_PACKAGE_FILE_NAME
  "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${PACKAGE_ARCHITECTURE}")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PACKAGE_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The synopsis line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "volplan writes, updates and repairs the disk layout table /etc/raidtab2web
and commits it to two minix flash partitions; diskledger records per-bay
format results in /tmp/web_diskledger; mdqueue keeps the list of arrays to
create, /tmp/create_raid. The appliance's web interface starts them; they
meet only in small comma-separated state files (raidtab2web(5)). tablecheck
tells a boot script whether the table and its flash copies are complete
after a power cut, and which copy to restore from.")

# Depends names the C library version the programs need, read from their
# versioned symbols when cpack runs (cmake/package_depends.cmake): a fully
# static build needs nothing, the other link modes libc6, and the dynamic
# one the shared C++ runtime as well.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_depends.cmake)
set(CPACK_BAY_OBJDUMP "${CMAKE_OBJDUMP}")
set(CPACK_BAY_PROGRAMS "")
foreach(program IN LISTS PROGRAMS)
  list(APPEND CPACK_BAY_PROGRAMS ${CMAKE_BINARY_DIR}/${program})
endforeach()
set(CPACK_BAY_LINK_MODE ${program_link})
if(SANITIZE)
  set(CPACK_BAY_LINK_MODE dynamic)
endif()
string(REGEX MATCH "^[0-9]+" CPACK_BAY_COMPILER_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")

include(CPack)
