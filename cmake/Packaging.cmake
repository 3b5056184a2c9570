# The release artifacts, made with CPack: on Linux a Debian package and a
# .tar.gz, on 32-bit Windows a .zip; each carries the project's version in its
# name. The native build makes the Windows zip too, through the target
# windows-zip, which configures, builds and packs the cross build in a folder
# of its own.

set(OLVEX_MAINTAINER "Olvex_campaign developers <olvex-campaign@example.org>")

set(CPACK_PACKAGE_NAME "${OLVEX_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Olvex_campaign developers")
set(CPACK_PACKAGE_CONTACT "${OLVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pack and check custom campaigns for Olvex")
# One line of the Debian package's long description each.
set(CPACK_PACKAGE_DESCRIPTION
  "Olvex_campaign packs a custom campaign for the strategy game Olvex (its"
  "settings, maps, sounds, voices and cinematics) from a game folder into a"
  "single .QDX package that the game's launcher lists and loads. Olvex_qdx"
  "lists, verifies and extracts such packages.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})

  # The Debian package: a native one (its version has no Debian revision),
  # its dependencies found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_NAME "${OLVEX_PACKAGE_NAME}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OLVEX_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  find_program(OLVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(OLVEX_RELEASE AND NOT OLVEX_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps is missing (apt-get install dpkg-dev): a release "
      "needs it for the Debian package's dependencies")
  endif()

  # The copyright file in Debian's machine-readable form, and the changelog,
  # where Debian's tools look for them. The changelog is kept by hand, each
  # release's entry with the date it was made, and its first entry is the
  # project's version; the copyright's year follows SOURCE_DATE_EPOCH.
  file(STRINGS "${CMAKE_SOURCE_DIR}/packaging/changelog.in" OLVEX_CHANGELOG_TOP LIMIT_COUNT 1)
  if(NOT OLVEX_CHANGELOG_TOP MATCHES "^@OLVEX_PACKAGE_NAME@ \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog.in begins with '${OLVEX_CHANGELOG_TOP}', not with "
      "an entry for ${PROJECT_VERSION}: add the entry for the project's version")
  endif()
  string(TIMESTAMP OLVEX_COPYRIGHT_YEAR "%Y" UTC)
  configure_file(packaging/changelog.in "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)
  configure_file(packaging/copyright.in "${CMAKE_BINARY_DIR}/packaging/copyright" @ONLY)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    COMMAND ${OLVEX_GZIP} -9nkf "${CMAKE_BINARY_DIR}/packaging/changelog"
    DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog"
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
  install(FILES "${CMAKE_BINARY_DIR}/packaging/copyright" "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

include(CPack)

# ---- the Windows zip from the native build ----------------------------------
if(NOT CMAKE_CROSSCOMPILING)
  set(OLVEX_RELEASE_JOBS 4 CACHE STRING "Parallel jobs of the Windows build that windows-zip makes")
  set(OLVEX_WINDOWS_DIR "${CMAKE_BINARY_DIR}/windows")
  set(OLVEX_WINDOWS_ZIP "${OLVEX_PACKAGE_NAME}-${PROJECT_VERSION}-win32.zip")
  set(OLVEX_WINDOWS_WERROR OFF)
  if(CMAKE_COMPILE_WARNING_AS_ERROR)
    set(OLVEX_WINDOWS_WERROR ON)
  endif()
  # The inner build runs make of its own: the outer make's job server is not
  # passed on to it.
  add_custom_target(windows-zip
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
      ${CMAKE_COMMAND} -S "${CMAKE_SOURCE_DIR}" -B "${OLVEX_WINDOWS_DIR}"
      -G "${CMAKE_GENERATOR}" "--toolchain=${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake"
      -DCMAKE_BUILD_TYPE=Release -DOLVEX_TESTS=OFF "-DOLVEX_RELEASE=${OLVEX_RELEASE}"
      "-DCMAKE_COMPILE_WARNING_AS_ERROR=${OLVEX_WINDOWS_WERROR}"
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
      ${CMAKE_COMMAND} --build "${OLVEX_WINDOWS_DIR}" --parallel ${OLVEX_RELEASE_JOBS}
    COMMAND ${CMAKE_CPACK_COMMAND} --config "${OLVEX_WINDOWS_DIR}/CPackConfig.cmake"
      -B "${OLVEX_WINDOWS_DIR}/packages"
    COMMAND ${CMAKE_COMMAND} -E copy "${OLVEX_WINDOWS_DIR}/packages/${OLVEX_WINDOWS_ZIP}"
      "${CMAKE_BINARY_DIR}/${OLVEX_WINDOWS_ZIP}"
    COMMENT "Building and packing the 32-bit Windows build into ${OLVEX_WINDOWS_ZIP}"
    VERBATIM USES_TERMINAL)
endif()
