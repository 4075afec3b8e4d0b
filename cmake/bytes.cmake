# Turns a file's bytes into the body of a C++ byte array, shared by the scripts that carry web
# files inside the program: 32 bytes a line and a closing 0, so that a text can also be read as a
# C string.
function(bytes_of_file file out_bytes out_size)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  set(${out_bytes} "${bytes}0" PARENT_SCOPE)
  set(${out_size} ${size} PARENT_SCOPE)
endfunction()

# The same for a text made while building; the scratch file beside OUT is removed again.
function(bytes_of_text text scratch out_bytes out_size)
  file(WRITE "${scratch}" "${text}")
  bytes_of_file("${scratch}" bytes size)
  file(REMOVE "${scratch}")
  set(${out_bytes} "${bytes}" PARENT_SCOPE)
  set(${out_size} ${size} PARENT_SCOPE)
endfunction()
