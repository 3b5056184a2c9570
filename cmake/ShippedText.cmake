# The texts that ship with the tools, made from the repository's documents:
# the README without its section for developers (that section points into the
# repository), and every reference to a document under docs/ turned into the
# name it ships under beside the README.
#
#   olvex_shipped_text(<from> <to> <ending> [CRLF])
#
# <from> is a file under the source tree, <to> the file written; <ending> the
# shipped documents' ending (".md" in the Debian package and the .tar.gz,
# ".txt" in the Windows zip); CRLF writes Windows line ends. The file is made
# again when its source changes.

# The documents under docs/ that ship beside the README, by their names there,
# and the files under docs/ that ship as they are.
set(OLVEX_SHIPPED_DOCS package-format json-output)
set(OLVEX_SHIPPED_AS_THEY_ARE report-example.png json-schema.json)

function(olvex_shipped_text from to ending)
  cmake_parse_arguments(PARSE_ARGV 3 arg "CRLF" "" "")
  file(READ "${CMAKE_SOURCE_DIR}/${from}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  # The developers' section runs from its heading to the next heading of the
  # same level, or to the end.
  string(FIND "${text}" "\n## For developers\n" start)
  if(NOT start EQUAL -1)
    string(SUBSTRING "${text}" 0 ${start} before)
    math(EXPR after_heading "${start} + 1")
    string(SUBSTRING "${text}" ${after_heading} -1 rest)
    string(FIND "${rest}" "\n## " next)
    if(next EQUAL -1)
      set(rest "")
    else()
      math(EXPR next "${next} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    set(text "${before}\n${rest}")
    string(REGEX REPLACE "\n+$" "\n" text "${text}")
  endif()
  foreach(doc IN LISTS OLVEX_SHIPPED_DOCS)
    string(REPLACE "docs/${doc}.md" "${doc}${ending}" text "${text}")
  endforeach()
  foreach(file IN LISTS OLVEX_SHIPPED_AS_THEY_ARE)
    string(REPLACE "docs/${file}" "${file}" text "${text}")
  endforeach()
  if(arg_CRLF)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE "${to}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${from}")
endfunction()
