# Writes a C++ source that embeds files as byte arrays.
#   cmake -DOUTPUT=<file.cpp> -DFUNCTION=<name> -DBASE=<folder> -DFILES=<a|b|...> -P embed_files.cmake
# FILES are paths relative to BASE; each becomes a shell::PackagedFile keyed "/" + its path, and
# `std::span<const shell::PackagedFile> corvena::embedded::<FUNCTION>()` gives them all.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" FILES "${FILES}")

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS FILES)
    file(READ "${BASE}/${name}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    if(size EQUAL 0)
        string(APPEND entries "    {\"/${name}\", {}},\n")
    else()
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
        string(APPEND arrays "// ${name}\nconstexpr unsigned char file_${index}[${size}] = {\n    ${bytes}\n};\n\n")
        string(APPEND entries "    {\"/${name}\", std::as_bytes(std::span(file_${index}))},\n")
    endif()
    math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time by embed_files.cmake; do not edit.\n")
string(APPEND content "#include <array>\n#include <span>\n\n#include \"main/embedded_files.hpp\"\n\n")
string(APPEND content "namespace corvena::embedded {\nnamespace {\n\n${arrays}")
if(index EQUAL 0)
    string(APPEND content "}  // namespace\n\nstd::span<const shell::PackagedFile> ${FUNCTION}() { return {}; }\n")
else()
    string(APPEND content "const std::array<shell::PackagedFile, ${index}> files{{\n${entries}}};\n\n")
    string(APPEND content "}  // namespace\n\nstd::span<const shell::PackagedFile> ${FUNCTION}() { return files; }\n")
endif()
string(APPEND content "\n}  // namespace corvena::embedded\n")

# Rewritten only when changed, so that dependants are not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
    if(previous STREQUAL content)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
