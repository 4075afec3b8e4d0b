# Writes one C++ source that carries whole library files taken from node_modules, through the
# assembler's .incbin: megabytes of script cost no compile time and, left in read-only data,
# no memory until a page asks for them. Scripts are carried gzipped (Debian's gzip, -n so that the
# same library gives the same bytes on every build), as every browser the program opens takes
# them; fonts are compressed already. Called with -DOUT=... -DLIBS="name=path;..." -DPE=0|1
# -DGZIP=path-of-gzip.
set(body "// Generated at build time from node_modules; do not edit.\n#include <cstddef>\n\n#include \"weblibs.h\"\n\n")
if(PE)
  set(section ".section .rdata,\\\"dr\\\"")
else()
  set(section ".section .rodata")
endif()
get_filename_component(gzdir "${OUT}" DIRECTORY)
set(gzdir "${gzdir}/weblibs")
file(MAKE_DIRECTORY "${gzdir}")
set(table "")
foreach(entry ${LIBS})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  string(MAKE_C_IDENTIFIER "lib_${name}" sym)
  set(gzipped false)
  if(name MATCHES "\\.m?js$")
    set(gz "${gzdir}/${sym}.gz")
    # The build reruns this script whenever the cache changes; a library that did not change
    # is not compressed again.
    if(NOT EXISTS "${gz}" OR "${path}" IS_NEWER_THAN "${gz}")
      execute_process(COMMAND "${GZIP}" -9 -n -c "${path}" OUTPUT_FILE "${gz}.new" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip of ${path} failed: ${rc}")
      endif()
      file(RENAME "${gz}.new" "${gz}")
    endif()
    set(path "${gz}")
    set(gzipped true)
  endif()
  string(APPEND body "asm(\"${section}\\n.balign 16\\n.globl ${sym}\\n${sym}:\\n.incbin \\\"${path}\\\"\\n.globl ${sym}_end\\n${sym}_end:\\n.byte 0\\n.text\\n\");\n")
  string(APPEND body "extern \"C\" const char ${sym}[], ${sym}_end[];\n")
  string(APPEND table "    {\"${name}\", ${sym}, ${sym}_end, ${gzipped}},\n")
endforeach()
string(APPEND body "\nconst webLib webLibs[] = {\n${table}    {nullptr, nullptr, nullptr, false}};\n")
file(WRITE "${OUT}.new" "${body}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
