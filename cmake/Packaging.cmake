# Debian package of the app: `cpack -G DEB` in a build folder gives corvena_<version>_<arch>.deb
# with everything that `install` puts under /usr (the executable, its desktop entry and icons,
# and the AppStream metainfo below). dpkg-shlibdeps finds the libraries it needs.

if(WIN32 OR NOT CORVENA_SHELL)
    return()
endif()

include(GNUInstallDirs)

# The variant's AppStream metainfo, where it has one, named after the app's identifier.
set(metainfo_template ${PROJECT_SOURCE_DIR}/packaging/linux/${CORVENA_VARIANT}.metainfo.xml.in)
if(EXISTS ${metainfo_template})
    set(metainfo_file ${PROJECT_BINARY_DIR}/packaging/${CORVENA_APP_IDENTIFIER}.metainfo.xml)
    configure_file(${metainfo_template} ${metainfo_file} @ONLY)
    install(FILES ${metainfo_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvena)
set(CPACK_PACKAGE_VENDOR Dravik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT Dravik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "School management system in a window of its own")
# One line of the control file each (dpkg wants them under 80 characters).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Corvena shows the school's web-based management system in a window of its own,"
       "without a browser around it. It opens the school-network address at school and"
       "the internet address anywhere else, and lets the installer trust a school"
       "server's self-issued certificate after comparing its fingerprint.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER Dravik)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs rather than libraries, which dpkg-shlibdeps cannot see: xdg-open opens addresses in
# the user's browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")

include(CPack)
