# `cmake --install`: both tools, their manual pages and the documentation, in
# the platform's usual places. On Linux those of GNUInstallDirs, the
# documentation under the Debian package's name; on Windows, where an author
# puts the tools into the game folder, everything in one folder, the texts
# with Windows line ends.

option(OLVEX_RELEASE "Build for a release: the manual pages are required" OFF)

set(OLVEX_PACKAGE_NAME olvex-campaign)
set(CMAKE_INSTALL_DOCDIR "share/doc/${OLVEX_PACKAGE_NAME}" CACHE PATH
  "Documentation (DATAROOTDIR/doc/${OLVEX_PACKAGE_NAME})")
include(GNUInstallDirs)

include(cmake/ShippedText.cmake)

if(WIN32)
  install(TARGETS Olvex_campaign Olvex_qdx RUNTIME DESTINATION .)
  # The texts as Windows' own editors show them.
  foreach(pair "README.md=README.txt" "docs/package-format.md=package-format.txt"
      "docs/json-output.md=json-output.txt")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    olvex_shipped_text("${from}" "${CMAKE_BINARY_DIR}/doc/${to}" .txt CRLF)
    install(FILES "${CMAKE_BINARY_DIR}/doc/${to}" DESTINATION .)
  endforeach()
  install(FILES docs/report-example.png docs/json-schema.json DESTINATION .)
  return()
endif()

install(TARGETS Olvex_campaign Olvex_qdx RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
foreach(from README.md docs/package-format.md docs/json-output.md)
  get_filename_component(to "${from}" NAME)
  olvex_shipped_text("${from}" "${CMAKE_BINARY_DIR}/doc/${to}" .md)
  install(FILES "${CMAKE_BINARY_DIR}/doc/${to}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endforeach()
install(FILES docs/report-example.png docs/json-schema.json DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# ---- manual pages ------------------------------------------------------------
# Olvex_campaign(1) is kept by hand in man/; Olvex_qdx(1) is made by help2man
# from the tool's --help and man/Olvex_qdx.h2m. Both are installed gzipped.
# The pages' date follows SOURCE_DATE_EPOCH, as help2man's does.
set(OLVEX_MAN_DIR "${CMAKE_BINARY_DIR}/man")
string(TIMESTAMP OLVEX_MAN_DATE "%Y-%m-%d" UTC)
set(OLVEX_MAN_DOCDIR "${CMAKE_INSTALL_FULL_DOCDIR}")
configure_file(man/Olvex_campaign.1.in "${OLVEX_MAN_DIR}/Olvex_campaign.1" @ONLY)
configure_file(man/Olvex_qdx.h2m "${OLVEX_MAN_DIR}/Olvex_qdx.h2m" @ONLY)
# help2man names the page after the program that it runs.
configure_file(man/Olvex_qdx-help.sh "${OLVEX_MAN_DIR}/help/Olvex_qdx" COPYONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)

find_program(OLVEX_HELP2MAN help2man)
find_program(OLVEX_GZIP gzip)
set(OLVEX_MAN_PAGES Olvex_campaign)
if(OLVEX_HELP2MAN)
  add_custom_command(OUTPUT "${OLVEX_MAN_DIR}/Olvex_qdx.1"
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C "OLVEX_QDX=$<TARGET_FILE:Olvex_qdx>"
      ${OLVEX_HELP2MAN} --no-info "--version-string=${PROJECT_VERSION}"
      "--name=inspect, verify and extract Olvex campaign packages"
      "--include=${OLVEX_MAN_DIR}/Olvex_qdx.h2m" "--output=${OLVEX_MAN_DIR}/Olvex_qdx.1"
      "${OLVEX_MAN_DIR}/help/Olvex_qdx"
    DEPENDS Olvex_qdx "${OLVEX_MAN_DIR}/help/Olvex_qdx" "${OLVEX_MAN_DIR}/Olvex_qdx.h2m"
      "${OLVEX_EPOCH_STAMP}"
    COMMENT "Making the manual page Olvex_qdx(1) from its --help"
    VERBATIM)
  list(APPEND OLVEX_MAN_PAGES Olvex_qdx)
elseif(OLVEX_RELEASE)
  message(FATAL_ERROR "help2man is missing (apt-get install help2man): a release needs Olvex_qdx(1)")
else()
  message(STATUS "help2man not found: the manual page Olvex_qdx(1) is not made")
endif()
if(NOT OLVEX_GZIP)
  message(FATAL_ERROR "gzip is missing: the manual pages are installed gzipped")
endif()

set(OLVEX_MAN_GZIPPED "")
foreach(page IN LISTS OLVEX_MAN_PAGES)
  add_custom_command(OUTPUT "${OLVEX_MAN_DIR}/${page}.1.gz"
    COMMAND ${OLVEX_GZIP} -9nkf "${OLVEX_MAN_DIR}/${page}.1"
    DEPENDS "${OLVEX_MAN_DIR}/${page}.1"
    VERBATIM)
  list(APPEND OLVEX_MAN_GZIPPED "${OLVEX_MAN_DIR}/${page}.1.gz")
endforeach()
add_custom_target(man-pages ALL DEPENDS ${OLVEX_MAN_GZIPPED})
add_dependencies(man-pages source-date-epoch)
install(FILES ${OLVEX_MAN_GZIPPED} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The pages' exit statuses are those of the README's tables, line for line.
if(OLVEX_TESTS)
  add_test(NAME docs.ManPage.Olvex_campaign
    COMMAND ${CMAKE_COMMAND} "-DREADME=${CMAKE_SOURCE_DIR}/README.md"
      "-DHEADING=## Exit statuses" "-DPAGE=${CMAKE_SOURCE_DIR}/man/Olvex_campaign.1.in"
      -DMESSAGES=3 -P "${CMAKE_SOURCE_DIR}/cmake/CheckManPage.cmake")
  # What ships links only to what ships.
  add_test(NAME docs.ShippedReadme
    COMMAND ${CMAKE_COMMAND} "-DTEXT=${CMAKE_BINARY_DIR}/doc/README.md"
      "-DSHIPPED=README.md;package-format.md;json-output.md;report-example.png;json-schema.json"
      -P "${CMAKE_SOURCE_DIR}/cmake/CheckShippedText.cmake")
  add_test(NAME docs.ManPage.Olvex_qdx
    COMMAND ${CMAKE_COMMAND} "-DREADME=${CMAKE_SOURCE_DIR}/README.md"
      "-DHEADING=## Checking a package: Olvex_qdx" "-DPAGE=${CMAKE_SOURCE_DIR}/man/Olvex_qdx.h2m"
      -P "${CMAKE_SOURCE_DIR}/cmake/CheckManPage.cmake")
endif()
