# Turns each file of the web folder into a byte constant of one generated C++ source, so that the
# running program never reads web/ from disk. Called with -DOUT=... -DFILES="a;b" -DNAMES="x;y" -DSITE_URL=... -DSITE_HOST=...
# A script run with -P starts with the oldest policies, under which "@SITE_URL@" in a quoted
# argument is itself expanded, so the replacements below would find nothing to replace.
cmake_policy(SET CMP0053 NEW)
include("${CMAKE_CURRENT_LIST_DIR}/bytes.cmake")
set(body "// Generated from web/ at build time; do not edit.\n#include <cstddef>\n\n")
list(LENGTH FILES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET FILES ${i} file)
  list(GET NAMES ${i} name)
  if(file MATCHES "\\.(html|css|js)$")
    # The site's address is settled when the program is built, not filled at run time.
    file(READ "${file}" text)
    string(REPLACE "@SITE_URL@" "${SITE_URL}" text "${text}")
    string(REPLACE "@SITE_HOST@" "${SITE_HOST}" text "${text}")
    bytes_of_text("${text}" "${OUT}.text" bytes size)
  else()
    bytes_of_file("${file}" bytes size)
  endif()
  string(APPEND body "extern const unsigned char ${name}[] = {\n${bytes}};\n")
  string(APPEND body "extern const std::size_t ${name}_size = ${size};\n\n")
endforeach()
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
