# CLI11 and nlohmann's json, both header-only, as the targets that their CMake
# packages define (CLI11::CLI11, nlohmann_json::nlohmann_json): the rest of
# the build names these targets on every build.
#
# A native build takes them from the packages (libcli11-dev and
# nlohmann-json3-dev install them). The cross build must never see the host's
# /usr/include, where those packages point, so it gets a copy of the headers
# alone, made in the build tree, behind an imported target of the same name;
# so does a native build on a system without the package files.
#
#   olvex_header_package(<package> <target> <header> <folder variable> <install hint>)
#
# <header> is the header that the sources include, such as CLI/CLI.hpp; its
# first folder is what gets copied, from the cache variable <folder variable>
# (default /usr/include).
function(olvex_header_package package target header folder_variable hint)
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${package} CONFIG QUIET)
    if(TARGET ${target})
      message(STATUS "${package}: its CMake package in ${${package}_DIR}")
      return()
    endif()
  endif()

  set(${folder_variable} "/usr/include" CACHE PATH "The folder that holds ${header} (${package})")
  set(folder "${${folder_variable}}")
  if(NOT EXISTS "${folder}/${header}")
    message(FATAL_ERROR "${package} is missing: no ${folder}/${header} (${hint}, or set "
      "${folder_variable})")
  endif()
  string(REGEX REPLACE "/.*" "" top "${header}")
  string(TOLOWER "${package}" copy_name)
  set(copy "${CMAKE_BINARY_DIR}/${copy_name}-include")
  file(COPY "${folder}/${top}" DESTINATION "${copy}")
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${copy}")
  message(STATUS "${package}: a copy of ${folder}/${top} in ${copy}")
endfunction()

olvex_header_package(CLI11 CLI11::CLI11 CLI/CLI.hpp OLVEX_CLI11_INCLUDE_DIR
  "install libcli11-dev")
olvex_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann/json.hpp
  OLVEX_JSON_INCLUDE_DIR "install nlohmann-json3-dev")
