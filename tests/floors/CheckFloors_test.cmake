# The floor checker (cmake/CheckFloors.cmake) with the build's own floor
# declarations, each case on a small source tree of its own: it must let the
# includes that keep to the floors through, and stop at each of the others
# and tell where and why.
#   cmake -DCHECKER=<CheckFloors.cmake> -DFLOORS=<Floors.cmake> -DWORK=<scratch folder>
#         -P CheckFloors_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

# check(<case> <expected> <file>|<line>...): writes each line into its file
# of the case's tree (src/...), runs the checker on the tree and expects it
# to fail with <expected> in its output, or to pass when <expected> is PASS.
function(check name expected)
  set(tree "${WORK}/${name}/src")
  file(REMOVE_RECURSE "${WORK}/${name}")
  file(MAKE_DIRECTORY "${tree}")
  foreach(item IN LISTS ARGN)
    string(FIND "${item}" "|" bar)
    string(SUBSTRING "${item}" 0 ${bar} file)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${item}" ${after} -1 line)
    file(APPEND "${tree}/${file}" "${line}\n")
  endforeach()
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFLOORS=${FLOORS}" "-DSOURCES=${tree}"
      -P "${CHECKER}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "PASS")
    if(NOT status EQUAL 0)
      set(wrong "it failed")
    endif()
  elseif(status EQUAL 0)
    set(wrong "it passed")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      set(wrong "its output lacks \"${expected}\"")
    endif()
  endif()
  if(wrong)
    set(failures "${failures}\n${name}: ${wrong}; its output:\n${output}" PARENT_SCOPE)
  endif()
endfunction()

check(upward
  "src/seal/Upward.cpp:2: #include \"builder/PackageBuilder.h\" reaches the floor builder, which seal does not use"
  "seal/Upward.cpp|#include \"seal/SealRandom.h\""
  "seal/Upward.cpp|#include \"builder/PackageBuilder.h\"")
check(sideways
  "src/seal/Sideways.cpp:1: #include \"catalog/NameHash.h\" reaches the floor catalog, which seal does not use"
  "seal/Sideways.cpp|#include \"catalog/NameHash.h\"")
check(companion_upward
  "src/qdx/common/Upward.h:3: #include \"qdx/reader/Package.h\" reaches the floor qdx/reader, which qdx/common does not use"
  "qdx/common/Upward.h|#pragma once"
  "qdx/common/Upward.h|"
  "qdx/common/Upward.h|#include \"qdx/reader/Package.h\"")
check(from_the_folder
  "src/platform/Escape.cpp:1: #include \"../console/DiagChannel.h\" reaches the floor console, which platform does not use"
  "platform/Escape.cpp|#include \"../console/DiagChannel.h\""
  "console/DiagChannel.h|#pragma once")
check(folded
  "src/platform/Folded.cpp:1: #include \"platform/../driver/CommandLine.h\" reaches the floor driver"
  "platform/Folded.cpp|#include \"platform/../driver/CommandLine.h\"")
check(angle_brackets
  "src/console/Angle.cpp:2: #  include <fileio/Basefile.h> reaches the floor fileio, which console does not use"
  "console/Angle.cpp|#include <vector>"
  "console/Angle.cpp|#  include <fileio/Basefile.h>")
check(outside
  "src/platform/Outside.cpp:1: #include \"../../tests/support/TempFolder.h\" leaves src"
  "platform/Outside.cpp|#include \"../../tests/support/TempFolder.h\"")
check(no_floor
  "src/platform/Nowhere.cpp:1: #include \"support/TempFolder.h\" names no floor's header"
  "platform/Nowhere.cpp|#include \"support/TempFolder.h\"")
check(loose_file
  "src/qdx/Loose.h: lies in no floor's folder"
  "qdx/Loose.h|#pragma once")
# The seal reaches the platform only through the floors it uses.
check(allowed PASS
  "seal/Own.h|#pragma once"
  "seal/Down.cpp|#include \"Own.h\""
  "seal/Down.cpp|#include \"seal/Own.h\""
  "seal/Down.cpp|#include \"fileio/ffile.h\""
  "seal/Down.cpp|#include \"platform/Platform.h\""
  "seal/Down.cpp|#include <CLI/CLI.hpp>"
  "seal/Down.cpp|#include <cstdint>")

if(failures)
  message(FATAL_ERROR "The floor checker went wrong:${failures}")
endif()
