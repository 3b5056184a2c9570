# Floors: the libraries of both tools, one per folder of src, stacked so that
# each sees and links only what lies below it.
#
#   olvex_floor(<folder> [OBJECT] [USES <floor>...] [SOURCES <file>...])
#
# <folder> is the floor's folder under src and its name in includes
# ("platform", "qdx/reader"); the library is olvex_<folder> with each '/' as
# '_' (olvex_qdx_reader). USES names the floors that it builds on, each
# declared before it, so that the floors cannot form a cycle; what those use
# comes along. Its sources lie in its folder; a floor without sources is
# headers only. OBJECT makes object files, linked whole into each program.
#
# Each floor has an include folder of its own in the build tree, which holds
# one link named after the floor to its folder in src:
# <build>/floors/qdx_reader/qdx/reader -> src/qdx/reader. A floor's library
# puts that folder on its users' include path, so that a source sees the
# headers of its floor and of the floors it uses, spelled "qdx/reader/...",
# and no others. The folders stay in the build tree, which the prefix maps of
# Reproducible.cmake cover.
#
# The declarations are written to <build>/floors/Floors.cmake when the
# configuration ends; CheckFloors.cmake checks every include in src against
# them.

set(OLVEX_FLOORS_DIR "${CMAKE_BINARY_DIR}/floors")
set(OLVEX_FLOORS_FILE "${OLVEX_FLOORS_DIR}/Floors.cmake")
set_property(GLOBAL PROPERTY OLVEX_FLOORS "")

function(olvex_floor folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OBJECT" "" "USES;SOURCES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "olvex_floor(${folder}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT folder MATCHES "^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*$")
    message(FATAL_ERROR "olvex_floor(${folder}): a floor is a folder under src, such as qdx/reader")
  endif()
  if(NOT IS_DIRECTORY "${CMAKE_SOURCE_DIR}/src/${folder}")
    message(FATAL_ERROR "olvex_floor(${folder}): there is no folder src/${folder}")
  endif()
  get_property(floors GLOBAL PROPERTY OLVEX_FLOORS)
  if(folder IN_LIST floors)
    message(FATAL_ERROR "olvex_floor(${folder}): declared twice")
  endif()

  string(REPLACE "/" "_" name "${folder}")
  set(target "olvex_${name}")
  set(used_targets "")
  foreach(used IN LISTS arg_USES)
    if(NOT used IN_LIST floors)
      message(FATAL_ERROR "olvex_floor(${folder}): uses ${used}, which is not a floor "
        "declared before it")
    endif()
    string(REPLACE "/" "_" used_name "${used}")
    list(APPEND used_targets "olvex_${used_name}")
  endforeach()
  foreach(source IN LISTS arg_SOURCES)
    string(FIND "${source}" "src/${folder}/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "olvex_floor(${folder}): ${source} is not in src/${folder}")
    endif()
  endforeach()

  # The include folder: its link is made again at each configuration, so
  # that it follows the source tree.
  set(include_dir "${OLVEX_FLOORS_DIR}/${name}")
  set(link "${include_dir}/${folder}")
  get_filename_component(link_parent "${link}" DIRECTORY)
  file(MAKE_DIRECTORY "${link_parent}")
  file(REMOVE "${link}")
  file(CREATE_LINK "${CMAKE_SOURCE_DIR}/src/${folder}" "${link}" SYMBOLIC)

  if(NOT arg_SOURCES)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${include_dir}")
    target_link_libraries(${target} INTERFACE ${used_targets})
  else()
    if(arg_OBJECT)
      add_library(${target} OBJECT ${arg_SOURCES})
    else()
      add_library(${target} STATIC ${arg_SOURCES})
    endif()
    target_include_directories(${target} PUBLIC "${include_dir}")
    target_link_libraries(${target} PUBLIC ${used_targets})
    olvex_warnings(${target})
  endif()

  set_property(GLOBAL APPEND PROPERTY OLVEX_FLOORS "${folder}")
  set_property(GLOBAL PROPERTY "OLVEX_FLOOR_USES_${name}" "${arg_USES}")
endfunction()

# Writes the declarations for CheckFloors.cmake, bottom up; the file changes
# only when they do.
function(olvex_floors_write)
  get_property(floors GLOBAL PROPERTY OLVEX_FLOORS)
  set(text "# The floors as CMakeLists.txt declares them, bottom up (cmake/Floors.cmake).\n")
  string(APPEND text "set(OLVEX_FLOORS \"${floors}\")\n")
  foreach(folder IN LISTS floors)
    string(REPLACE "/" "_" name "${folder}")
    get_property(uses GLOBAL PROPERTY "OLVEX_FLOOR_USES_${name}")
    string(APPEND text "set(OLVEX_FLOOR_USES_${name} \"${uses}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT "${OLVEX_FLOORS_FILE}" CONTENT "${text}" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL olvex_floors_write)
