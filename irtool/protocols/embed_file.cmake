# Writes OUTPUT, a C++ source that holds the bytes of INPUT as the array
# NAME, so that quivox-ir carries the protocol file and needs none at run
# time. Run as cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_file.cmake.
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Made by irtool/protocols/embed_file.cmake from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n\n"
  "extern const char ${NAME}[];\n"
  "extern const size_t ${NAME}_SIZE;\n"
  "const char ${NAME}[] = {\n${bytes}\n0};\n"
  "const size_t ${NAME}_SIZE = ${size};\n")
# Only a changed file is rewritten, so that nothing is rebuilt for nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
