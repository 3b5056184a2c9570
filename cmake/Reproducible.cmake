# Builds whose executables depend only on the sources: the same commit built
# twice, in any folders, with the same SOURCE_DATE_EPOCH (which g++ takes for
# __DATE__ and __TIME__) gives the same bytes.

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
