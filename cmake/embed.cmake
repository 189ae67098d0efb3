# Turns the binary file IN into a C++ source OUT defining glimm::assets::NAME.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR bytes "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
file(WRITE ${OUT} "#include <cstddef>\n#include <cstdint>\nnamespace glimm::assets {\nextern const std::uint8_t ${NAME}[] = {${body}};\nextern const std::size_t ${NAME}_size = ${bytes};\n}\n")
