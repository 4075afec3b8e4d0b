# Writes one C++ source holding each bundle of web/bundles.txt as one text, its files joined by a
# line break, the site's address and the program's body limit settled, so that the running program
# never reads web/.
# Called with -DOUT=... -DLIST=.../web/bundles.txt -DWEB=.../web -DSITE_URL=... -DSITE_HOST=...
# -DMAX_BODY=...
# A script run with -P starts with the oldest policies, under which "@SITE_URL@" in a quoted
# argument is itself expanded, so the replacements below would find nothing to replace.
cmake_policy(SET CMP0053 NEW)
include("${CMAKE_CURRENT_LIST_DIR}/bundles.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/bytes.cmake")
read_bundles("${LIST}" "${WEB}")
set(body "// Generated from web/bundles.txt at build time; do not edit.\n#include <cstddef>\n\n#include \"bundles.h\"\n\n")
set(table "")
set(k 0)
foreach(name ${BUNDLE_NAMES})
  set(text "")
  set(first TRUE)
  foreach(f ${BUNDLE_${k}_FILES})
    file(READ "${f}" t)
    if(first)
      set(first FALSE)
    else()
      string(APPEND text "\n")
    endif()
    string(APPEND text "${t}")
  endforeach()
  string(REPLACE "@SITE_URL@" "${SITE_URL}" text "${text}")
  string(REPLACE "@SITE_HOST@" "${SITE_HOST}" text "${text}")
  string(REPLACE "@MAX_BODY@" "${MAX_BODY}" text "${text}")
  bytes_of_text("${text}" "${OUT}.text" bytes size)
  string(APPEND body "static const unsigned char bundle_${k}[] = {\n${bytes}};\n\n")
  string(APPEND table "    {\"${name}\", reinterpret_cast<const char*>(bundle_${k}), ${size}},\n")
  math(EXPR k "${k} + 1")
endforeach()
string(APPEND body "const webBundle webBundles[] = {\n${table}    {nullptr, nullptr, 0}};\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
