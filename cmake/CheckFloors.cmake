# Checks every include of the sources against the floors that the build
# declares (Floors.cmake), so that no include runs upwards or sideways, even
# one that no build would notice (a header that nothing of its floor compiles,
# a branch of another platform):
#   cmake -DFLOORS=<build>/floors/Floors.cmake -DSOURCES=<src> -P CheckFloors.cmake
# A file belongs to the floor whose folder holds it, the deepest where
# folders nest. An include belongs to the floor whose folder its path begins
# with: the path is taken from the including file's folder when it names a
# file there, else from SOURCES, "." and ".." folded either way. A file may
# include the headers of its own floor and of the floors that its floor uses,
# directly or through the floors they use. Reported: every other include of
# a floor's header, a quoted include that names no floor's header or leaves
# SOURCES, and a file that lies in no floor's folder.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED FLOORS OR NOT DEFINED SOURCES)
  message(FATAL_ERROR "usage: cmake -DFLOORS=<Floors.cmake> -DSOURCES=<src folder> -P CheckFloors.cmake")
endif()
include("${FLOORS}")
cmake_path(ABSOLUTE_PATH SOURCES NORMALIZE)
cmake_path(GET SOURCES PARENT_PATH shown_root)
cmake_path(GET SOURCES FILENAME sources_name)

# What each floor may include: itself and, through its uses, the floors below.
# Floors use only floors declared before them, so one pass bottom up does.
foreach(floor IN LISTS OLVEX_FLOORS)
  string(REPLACE "/" "_" name "${floor}")
  set(reach "")
  foreach(used IN LISTS OLVEX_FLOOR_USES_${name})
    string(REPLACE "/" "_" used_name "${used}")
    list(APPEND reach "${used}" ${reach_${used_name}})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(reach_${name} "${reach}")
endforeach()

# The floor whose folder begins a path relative to SOURCES, or "".
function(floor_of path out)
  set(found "")
  foreach(floor IN LISTS OLVEX_FLOORS)
    string(FIND "${path}" "${floor}/" at)
    string(LENGTH "${floor}" length)
    string(LENGTH "${found}" found_length)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found "${floor}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The floors that a floor may include, top down, for the message.
function(shown_reach floor out)
  string(REPLACE "/" "_" name "${floor}")
  set(shown "")
  foreach(other IN LISTS OLVEX_FLOORS)
    if(other IN_LIST reach_${name})
      list(PREPEND shown "${other}")
    endif()
  endforeach()
  if(shown)
    list(JOIN shown ", " shown)
    set(${out} "${floor} uses ${shown}" PARENT_SCOPE)
  else()
    set(${out} "${floor} uses no other floor" PARENT_SCOPE)
  endif()
endfunction()

# The line of a file that holds an include line, counted from 1.
function(line_of file wanted out)
  file(READ "${file}" text)
  string(FIND "${text}" "${wanted}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks count)
  math(EXPR line "${count} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCES}"
  "${SOURCES}/*.h" "${SOURCES}/*.hpp" "${SOURCES}/*.inl"
  "${SOURCES}/*.c" "${SOURCES}/*.cc" "${SOURCES}/*.cpp")
foreach(file IN LISTS files)
  set(shown_file "${sources_name}/${file}")
  floor_of("${file}" own)
  if(own STREQUAL "")
    list(APPEND problems "${shown_file}: lies in no floor's folder")
    continue()
  endif()
  string(REPLACE "/" "_" own_name "${own}")
  cmake_path(GET file PARENT_PATH folder)

  file(STRINGS "${SOURCES}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(quoted FALSE)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted TRUE)
    endif()
    set(path "${CMAKE_MATCH_2}")
    string(STRIP "${line}" spelled)

    # The file that the include names, relative to SOURCES.
    set(target "${path}")
    if(quoted AND EXISTS "${SOURCES}/${folder}/${path}")
      set(target "${folder}/${path}")
    endif()
    cmake_path(NORMAL_PATH target)
    floor_of("${target}" theirs)
    set(problem "")
    if(target MATCHES "^\\.\\.(/|$)")
      if(quoted)
        set(problem "leaves ${sources_name}")
      endif()
    elseif(theirs STREQUAL "")
      if(quoted)
        set(problem "names no floor's header")
      endif()
    elseif(NOT theirs STREQUAL own AND NOT theirs IN_LIST reach_${own_name})
      shown_reach("${own}" uses)
      set(problem "reaches the floor ${theirs}, which ${own} does not use (${uses})")
    endif()
    if(problem)
      line_of("${SOURCES}/${file}" "${spelled}" at)
      list(APPEND problems "${shown_file}:${at}: ${spelled} ${problem}")
    endif()
  endforeach()
endforeach()

list(LENGTH files file_count)
list(LENGTH OLVEX_FLOORS floor_count)
if(problems)
  list(LENGTH problems count)
  set(places "places")
  if(count EQUAL 1)
    set(places "place")
  endif()
  list(JOIN problems "\n  " shown)
  message(FATAL_ERROR "${sources_name} breaks the floors in ${count} ${places}:\n  ${shown}")
endif()
message(STATUS "The ${file_count} files of ${sources_name} keep to the ${floor_count} floors")
