# The Debian package: `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr packs what `cmake --install` installs into
# lumenforge-tray_<version>_<arch>.deb, its run-time dependencies computed from
# the binaries by dpkg-shlibdeps (Debian's dpkg-dev).
# scripts/build-deb.sh builds one in a Release build of its own.

# "1.18.9" plus the pre-release tag "-rc.3" is Debian's "1.18.9~rc.3": the tilde
# sorts before the release, and a hyphen would be read as a Debian revision.
string(REPLACE "-" "~" LF_DEB_SUFFIX "${LF_VERSION_SUFFIX}")
set(LF_PACKAGE_VERSION "${PROJECT_VERSION}${LF_DEB_SUFFIX}")
set(LF_PACKAGE_MAINTAINER "Lumenforge <packaging@lumenforge.io>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumenforge-tray)
set(CPACK_PACKAGE_VERSION "${LF_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "Lumenforge")
set(CPACK_PACKAGE_CONTACT "${LF_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop tray companion of the Lumenforge automation service")
# Lines of at most 80 characters: CPack does not wrap them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "lumenforge-tray sits in the system tray and keeps a window in which you\n"
    "sign into workspaces of the Lumenforge robotic-process-automation service,\n"
    "see the robots each workspace offers and connect this machine to them.\n"
    "The robot programs it starts, lumenforge-robot and lumenforge-agent, are\n"
    "not part of this package.\n"
    "\n"
    "The package also holds screenshot, a small screen capture tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (the line edits' context menus, the standard dialogs' buttons)
# in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Files Debian expects with every package: the copyright file, the changelog
# and the manual pages, compressed reproducibly (no name, no time stamp).
set(LF_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
string(TIMESTAMP LF_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(LF_PACKAGE_DOC_BINARY_DIR ${CMAKE_BINARY_DIR}/package-doc)
configure_file(${CMAKE_SOURCE_DIR}/resources/share/doc/changelog.in
               ${LF_PACKAGE_DOC_BINARY_DIR}/changelog @ONLY)
foreach(page lumenforge-tray.1 screenshot.1)
    configure_file(${CMAKE_SOURCE_DIR}/resources/share/man/${page}
                   ${LF_PACKAGE_DOC_BINARY_DIR}/${page} COPYONLY)
endforeach()
foreach(file changelog lumenforge-tray.1 screenshot.1)
    execute_process(COMMAND gzip -9nf ${file} WORKING_DIRECTORY ${LF_PACKAGE_DOC_BINARY_DIR}
                    RESULT_VARIABLE gzip_status)
    if(NOT gzip_status EQUAL 0)
        message(FATAL_ERROR "gzip ${file}: ${gzip_status}")
    endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/share/doc/copyright
              ${LF_PACKAGE_DOC_BINARY_DIR}/changelog.gz
        DESTINATION ${LF_DOC_DIR})
install(FILES ${LF_PACKAGE_DOC_BINARY_DIR}/lumenforge-tray.1.gz
              ${LF_PACKAGE_DOC_BINARY_DIR}/screenshot.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

include(CPack)
