# Writes OUTPUT, a C++ file that defines NAME and NAME##Size with the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Made by the build from ${INPUT}.\n#include <cstddef>\n#include <cstdint>\n"
  "namespace orva::switcher {\nextern const std::uint8_t ${NAME}[];\nextern const std::size_t ${NAME}Size;\n"
  "const std::uint8_t ${NAME}[] = {${bytes}};\nconst std::size_t ${NAME}Size = ${size};\n}\n")
