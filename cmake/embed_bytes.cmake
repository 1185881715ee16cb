# Writes a C++ source that holds a file's bytes, for a program that must
# carry a file of the build's (its window icon) rather than look for it:
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE -DNAME=IDENTIFIER -P embed_bytes.cmake
# SOURCE defines `extern const std::string_view IDENTIFIER`, the bytes.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT} "// ${name}, as the build made it (cmake/embed_bytes.cmake).
#include <string_view>

extern const std::string_view ${NAME};
namespace {
const char bytes[] = {${bytes}};
}  // namespace
const std::string_view ${NAME}(bytes, sizeof bytes);
")
