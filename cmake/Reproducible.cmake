# Builds whose executables depend only on the sources: the same commit built
# twice, in any folders, with the same SOURCE_DATE_EPOCH (which g++ takes for
# __DATE__ and __TIME__) gives the same bytes.

# Run as a script (cmake -DOLVEX_EPOCH_STAMP=<file> -P Reproducible.cmake), it
# writes SOURCE_DATE_EPOCH into the stamp file when that does not hold it yet.
if(DEFINED OLVEX_EPOCH_STAMP)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(EXISTS "${OLVEX_EPOCH_STAMP}")
    file(READ "${OLVEX_EPOCH_STAMP}" held)
    if(held STREQUAL epoch)
      return()
    endif()
  endif()
  file(WRITE "${OLVEX_EPOCH_STAMP}" "${epoch}")
  return()
endif()

# No folder of the build machine in the objects: file names in messages, debug
# information and macros are relative to the source tree. The map added last
# is tried first, so the build tree wins when it lies inside the source tree.
add_compile_options(
  "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
  "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")

if(MINGW)
  # A PE file's header holds the time of linking unless told otherwise.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# What the build takes from SOURCE_DATE_EPOCH (the banner's compile date, the
# manual pages' date) is made again when the value changes, so that a build
# folder used before with another value gives what a fresh one gives. The
# stamp holds the value of the last build; only CommandLine.cpp reads the date.
set(OLVEX_EPOCH_STAMP "${CMAKE_BINARY_DIR}/source-date-epoch.stamp")
execute_process(COMMAND ${CMAKE_COMMAND} "-DOLVEX_EPOCH_STAMP=${OLVEX_EPOCH_STAMP}"
  -P "${CMAKE_CURRENT_LIST_FILE}")
add_custom_target(source-date-epoch
  COMMAND ${CMAKE_COMMAND} "-DOLVEX_EPOCH_STAMP=${OLVEX_EPOCH_STAMP}"
    -P "${CMAKE_CURRENT_LIST_FILE}"
  BYPRODUCTS "${OLVEX_EPOCH_STAMP}"
  VERBATIM)
set_source_files_properties(src/driver/CommandLine.cpp PROPERTIES
  OBJECT_DEPENDS "${OLVEX_EPOCH_STAMP}")
cmake_language(DEFER CALL add_dependencies olvex_driver source-date-epoch)
