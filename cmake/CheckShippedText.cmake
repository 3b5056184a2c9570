# Checks a shipped text (made by ShippedText.cmake): it holds nothing of the
# developers' section, every link by a relative path leads to a file that
# ships beside it, and no path into the repository's docs/ is left.
#
#   cmake -DTEXT=<build>/doc/README.md -DSHIPPED="README.md;package-format.md;..." -P CheckShippedText.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${TEXT}" text)
set(problems "")
if(text MATCHES "\n## For developers")
  list(APPEND problems "it holds the section for developers")
endif()
# Links and pictures by a relative path must name a file that ships; a path
# into the repository's docs/ ships under another name or not at all.
string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${text}")
foreach(link IN LISTS links)
  string(REGEX REPLACE "^\\]\\(|\\)$" "" target "${link}")
  if(NOT target MATCHES "^[a-z]+:" AND NOT target IN_LIST SHIPPED)
    list(APPEND problems "it links to ${target}, which does not ship beside it")
  endif()
endforeach()
string(REGEX MATCHALL "docs/[A-Za-z0-9_.-]+" into_docs "${text}")
list(REMOVE_DUPLICATES into_docs)
foreach(path IN LISTS into_docs)
  list(APPEND problems "it names ${path}, a path in the repository")
endforeach()
if(problems)
  string(REPLACE ";" "\n  " shown "${problems}")
  message(FATAL_ERROR "${TEXT}:\n  ${shown}")
endif()
