# cmake -DINPUT=FILE -DOUTPUT=FILE.cpp -DSYMBOL=name -DNAMESPACE=ns -P embed_file.cmake
# Writes a C++ source holding FILE's bytes as one string literal, with a
# function SYMBOL() in namespace NAMESPACE returning them (no Windows resource).
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/embed_file.cmake; do not edit.\n"
  "#include <string_view>\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "const char kBytes[] = \"${escaped}\";\n"
  "}  // namespace\n"
  "std::string_view ${SYMBOL}() { return std::string_view(kBytes, sizeof kBytes - 1); }\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
