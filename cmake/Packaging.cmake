# What a system install holds beside the programs, and the Debian package
# CPack makes of it (./scripts/package).
include(GNUInstallDirs)

set(ORVANE_MAINTAINER "ORVANE developers <orvane@users.noreply.example.org>")
set(ORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvane)
set(ORVANE_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${ORVANE_PACKAGING_OUT}/man)

# Compressed as Debian wants them: gzip -9n, so the same input gives the same bytes.
function(orvane_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
endfunction()

set(ORVANE_PACKAGING_FILES)
foreach(page orvane orvane-cli orvane-board-sim)
  configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1.in ${ORVANE_PACKAGING_OUT}/man/${page}.1 @ONLY)
  orvane_gzip(${ORVANE_PACKAGING_OUT}/man/${page}.1 ${ORVANE_PACKAGING_OUT}/man/${page}.1.gz)
  list(APPEND ORVANE_PACKAGING_FILES ${ORVANE_PACKAGING_OUT}/man/${page}.1.gz)
  install(FILES ${ORVANE_PACKAGING_OUT}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${ORVANE_PACKAGING_OUT}/changelog @ONLY)
orvane_gzip(${ORVANE_PACKAGING_OUT}/changelog ${ORVANE_PACKAGING_OUT}/changelog.gz)
orvane_gzip(${CMAKE_SOURCE_DIR}/README.md ${ORVANE_PACKAGING_OUT}/README.md.gz)
list(APPEND ORVANE_PACKAGING_FILES ${ORVANE_PACKAGING_OUT}/changelog.gz
     ${ORVANE_PACKAGING_OUT}/README.md.gz)
add_custom_target(orvane_packaging_files ALL DEPENDS ${ORVANE_PACKAGING_FILES})

install(FILES ${ORVANE_PACKAGING_OUT}/changelog.gz ${ORVANE_PACKAGING_OUT}/README.md.gz
              ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${ORVANE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVANE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The station database's drivers are Qt plugins, which no library names.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-sqlite, libqt6sql6-psql")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "programmer for AT89S and AT89LP microcontrollers
ORVANE drives a KOV-ISP V2 programmer board on a serial port to read, erase,
blank-check, program, verify and lock the flash of Atmel MCS-51 chips
(AT89S51, AT89S52, AT89S2051, AT89LP4052 and others) from Intel HEX files or
binary images.
.
This package holds the desktop program orvane, the command line orvane-cli
for scripts and production, and orvane-board-sim, a simulated board for
trying both without hardware.")
include(CPack)
