# Generates the colour cases, their names, the table of named colour values and
# the palette's constructors from named-colours.tsv.
#
#   cmake -DINPUT=<named-colours.tsv> -DOUTPUT_DIR=<dir> -P GenerateNamedColours.cmake
#
# writes into OUTPUT_DIR:
#   ColorCase.h            the case enumeration (custom, the platform cases, the named cases)
#   NamedColourTable.h     case names (exact UTF-8) and the sRGB rows of the named cases
#   PaletteConstructors.h  one palette constructor per named case (declarations)
#   PaletteConstructors.cpp
# A file whose text is unchanged is not rewritten, so nothing recompiles needlessly.
#
# The TSV: lines starting with '#' are comments (copied into NamedColourTable.h),
# then a header line "name r g b", then one row per named case in declaration
# order (no semicolons anywhere). C++ identifiers are the names with accented letters replaced by their
# plain letter (caféAuLait -> cafeAuLait); the name texts keep the accents.

cmake_minimum_required(VERSION 3.25)

if(NOT INPUT OR NOT OUTPUT_DIR)
  message(FATAL_ERROR "usage: cmake -DINPUT=<tsv> -DOUTPUT_DIR=<dir> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

set(platform_cases
  macOsBlack macOsRed macOsBlue macOsGreen macOsWhite macOsSystemBlue macOsSystemGreen
  macOsSystemYellow macOsSystemOrange macOsSystemRed macOsGray macOsDarkGray macOsLightGray
  macOsLabelColor)

# Accented letters that may appear in a case name, and their plain letters.
set(accented "à;á;â;ä;è;é;ê;ë;ì;í;î;ï;ò;ó;ô;ö;ù;ú;û;ü;ç;ñ")
set(plain "a;a;a;a;e;e;e;e;i;i;i;i;o;o;o;o;u;u;u;u;c;n")

file(STRINGS "${INPUT}" lines ENCODING UTF-8)

set(comment "")
set(seen_header FALSE)
set(names "")
set(identifiers "")
set(rows "")
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "^#")
    string(REGEX REPLACE "^# ?" "" text "${line}")
    if(text STREQUAL "")
      string(APPEND comment "//\n")
    else()
      string(APPEND comment "// ${text}\n")
    endif()
    continue()
  endif()
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT seen_header)
    if(NOT line STREQUAL "name\tr\tg\tb")
      message(FATAL_ERROR "${INPUT}:${line_number}: expected the header \"name<TAB>r<TAB>g<TAB>b\"")
    endif()
    set(seen_header TRUE)
    continue()
  endif()
  if(NOT line MATCHES "^([^\t]+)\t([0-9]+)\t([0-9]+)\t([0-9]+)$")
    message(FATAL_ERROR "${INPUT}:${line_number}: expected name, r, g, b separated by tabs")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(r "${CMAKE_MATCH_2}")
  set(g "${CMAKE_MATCH_3}")
  set(b "${CMAKE_MATCH_4}")
  foreach(component IN ITEMS ${r} ${g} ${b})
    if(component GREATER 255)
      message(FATAL_ERROR "${INPUT}:${line_number}: component ${component} is above 255")
    endif()
  endforeach()
  set(identifier "${name}")
  foreach(a p IN ZIP_LISTS accented plain)
    string(REPLACE "${a}" "${p}" identifier "${identifier}")
  endforeach()
  if(NOT identifier MATCHES "^[a-z][A-Za-z0-9]*$")
    message(FATAL_ERROR "${INPUT}:${line_number}: \"${name}\" does not make an identifier")
  endif()
  if(identifier IN_LIST identifiers OR identifier IN_LIST platform_cases OR identifier STREQUAL "custom")
    message(FATAL_ERROR "${INPUT}:${line_number}: \"${name}\" is given twice")
  endif()
  list(APPEND names "${name}")
  list(APPEND identifiers "${identifier}")
  list(APPEND rows "{${r}, ${g}, ${b}}")
endforeach()

list(LENGTH identifiers named_count)
list(LENGTH platform_cases platform_count)
math(EXPR case_count "1 + ${platform_count} + ${named_count}")
math(EXPR first_named "1 + ${platform_count}")

set(banner "// Generated from Tessel/data/named-colours.tsv by Tessel/data/GenerateNamedColours.cmake. Do not edit.\n")

# ColorCase.h
set(text "${banner}#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace tessel {\n\n")
string(APPEND text "// The cases of a named colour in declaration order: `custom`, the platform\n")
string(APPEND text "// cases, then the named cases. Nothing depends on the numbers; the stored form\n")
string(APPEND text "// and the description use the case names.\n")
string(APPEND text "enum class ColorCase : std::uint16_t {\n    custom,\n")
foreach(id IN LISTS platform_cases identifiers)
  string(APPEND text "    ${id},\n")
endforeach()
string(APPEND text "};\n\n")
string(APPEND text "inline constexpr std::size_t colorCaseCount = ${case_count};\n")
string(APPEND text "inline constexpr std::size_t platformColorCaseCount = ${platform_count};\n")
string(APPEND text "inline constexpr std::size_t namedColorCaseCount = ${named_count};\n")
string(APPEND text "// The first named case; the named cases run from here to the last case.\n")
string(APPEND text "inline constexpr std::size_t firstNamedColorCase = ${first_named};\n\n}  // namespace tessel\n")
set(out_ColorCase.h "${text}")

# NamedColourTable.h
set(text "${banner}${comment}\n#pragma once\n\n#include \"Tessel/ColorCase.h\"\n\n#include <array>\n#include <cstdint>\n#include <string_view>\n\n")
string(APPEND text "namespace tessel::detail {\n\nstruct Rgb8 {\n    std::uint8_t red, green, blue;\n};\n\n")
string(APPEND text "// The case names in case order, as UTF-8 (NFC).\n")
string(APPEND text "inline constexpr std::array<std::string_view, colorCaseCount> colorCaseNames = {\n    \"custom\",\n")
foreach(name IN LISTS platform_cases names)
  string(APPEND text "    \"${name}\",\n")
endforeach()
string(APPEND text "};\n\n")
string(APPEND text "// The sRGB rows of the named cases, from `firstNamedColorCase` on.\n")
string(APPEND text "inline constexpr std::array<Rgb8, namedColorCaseCount> namedColourRows = {{\n")
foreach(name row IN ZIP_LISTS names rows)
  string(APPEND text "    ${row},  // ${name}\n")
endforeach()
string(APPEND text "}};\n\n}  // namespace tessel::detail\n")
set(out_NamedColourTable.h "${text}")

# PaletteConstructors.h / .cpp
set(text "${banner}#pragma once\n\n#include \"Tessel/ColorCase.h\"\n#include \"Tessel/PlatformColor.h\"\n\n#include <array>\n\nnamespace tessel::palette {\n\n")
string(APPEND text "// One constructor per named colour: the sRGB colour of the case's row with the\n")
string(APPEND text "// given alpha, passed on unchanged. Equal to Color(ColorCase::<name>, alpha).nsColor().\n")
set(source "${banner}#include \"Tessel/PaletteConstructors.h\"\n\n#include \"Tessel/Color.h\"\n\nnamespace tessel::palette {\n\n")
foreach(id IN LISTS identifiers)
  string(APPEND text "PlatformColor ${id}(double alpha);\n")
  string(APPEND source "PlatformColor ${id}(double alpha) { return detail::namedColourValue(ColorCase::${id}, alpha); }\n")
endforeach()
string(APPEND text "\n// The constructors of the named cases in case order: entry i is the case\n")
string(APPEND text "// firstNamedColorCase + i.\n")
string(APPEND text "inline constexpr std::array<PlatformColor (*)(double), namedColorCaseCount> namedCaseConstructors = {\n")
foreach(id IN LISTS identifiers)
  string(APPEND text "    &${id},\n")
endforeach()
string(APPEND text "};\n\n}  // namespace tessel::palette\n")
string(APPEND source "\n}  // namespace tessel::palette\n")
set(out_PaletteConstructors.h "${text}")
set(out_PaletteConstructors.cpp "${source}")

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(file IN ITEMS ColorCase.h NamedColourTable.h PaletteConstructors.h PaletteConstructors.cpp)
  set(path "${OUTPUT_DIR}/${file}")
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL out_${file})
    file(WRITE "${path}" "${out_${file}}")
  endif()
endforeach()
