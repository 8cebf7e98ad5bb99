# Writes a C++ source holding the bytes of one file as a constant array, so
# the library carries its fonts and reads nothing from disk at run time.
# Inputs: INPUT (file to embed), OUTPUT (source to write), SYMBOL (array name).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
# 32 bytes a line keeps the generated file readable by tools.
string(REGEX REPLACE "(................................................................)" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <cstddef>\n"
  "namespace fw::gui::embedded {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}_size;\n"
  "alignas(4) const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const std::size_t ${SYMBOL}_size = ${byte_count};\n"
  "}  // namespace fw::gui::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
