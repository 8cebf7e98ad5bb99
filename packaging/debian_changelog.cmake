# Writes the .deb's changelog.Debian.gz from CHANGELOG.md: each "## VERSION -
# YYYY-MM-DD" section becomes one Debian changelog entry, its "- " items the
# entry's "* " lines. Compressed without a name or time, so that two builds
# give the same bytes.
# Usage: cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog.Debian.gz -DPACKAGE=name
#              -DMAINTAINER="Name <mail>" -P debian_changelog.cmake
file(STRINGS ${INPUT} lines)
set(text "")
set(open FALSE)
macro(close_entry)
  if(open)
    string(APPEND text "\n -- ${MAINTAINER}  ${date}\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([0-9][^ ]*) - ([0-9-]+)$")
    close_entry()
    if(open)
      string(APPEND text "\n")
    endif()
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:00" OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND text "${PACKAGE} (${CMAKE_MATCH_1}) stable; urgency=medium\n\n")
    set(open TRUE)
  elseif(open AND line MATCHES "^- (.*)")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(open AND line MATCHES "^  +(.*)")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
close_entry()
if(NOT open)
  message(FATAL_ERROR "${INPUT} has no \"## VERSION - DATE\" section")
endif()
file(WRITE ${OUTPUT}.plain "${text}")
execute_process(COMMAND gzip -9nc ${OUTPUT}.plain OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT}.plain)
