# Writes the one source of a batch of unit tests (OUT) from its files
# (MEMBERS, separated by |): first every header any of them includes, then
# each file inside a namespace of its own, so that the names each keeps in its
# anonymous namespace do not meet. The headers' guards keep the includes
# inside the namespaces empty. Rewritten only when it changes.
string(REPLACE "|" ";" members "${MEMBERS}")
set(headers)
set(body)
set(n 0)
foreach(member ${members})
  file(STRINGS ${member} lines REGEX "^#include ")
  list(APPEND headers ${lines})
  math(EXPR n "${n} + 1")
  string(APPEND body "namespace joined_${n} {\n#include \"${member}\"\n}  // namespace joined_${n}\n")
endforeach()
list(REMOVE_DUPLICATES headers)
list(JOIN headers "\n" text)
set(text "// Generated from ${MEMBERS}\n${text}\n${body}")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUT} "${text}")
