# Writes the web viewer's page (INPUT) as a C++ byte array (OUTPUT) for docpack.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR bytes "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" hex "${hex}")
file(WRITE ${OUTPUT}.part
    "// Generated from the web viewer's page, docview.html.\n#include <cstddef>\n\n"
    "namespace docpack {\n\nextern const unsigned char kWebPage[];\nextern const size_t kWebPageBytes;\n"
    "const unsigned char kWebPage[] = {\n${hex}\n};\nconst size_t kWebPageBytes = ${bytes};\n\n}\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
