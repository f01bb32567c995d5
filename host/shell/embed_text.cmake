# Writes INPUT into OUTPUT as `inline constexpr std::string_view NAME`.
file(READ ${INPUT} content)
set(delimiter "VOSTRAL_EMBED")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <string_view>\nnamespace vostral::shell {\ninline constexpr std::string_view ${NAME} = R\"${delimiter}(${content})${delimiter}\";\n}\n")
