# Cross build for 64-bit Windows on Linux (toolchain cmake/mingw-w64-x86_64.cmake): libraries
# built for the target in a private prefix, programs and tests run under Wine.

# CORVENA_SHELL is the GTK and WebKitGTK shell; the Windows one is CORVENA_WEBVIEW2.
set(CORVENA_SHELL OFF)

set(CORVENA_CROSS_DEPS ${CMAKE_BINARY_DIR}/cross-deps)
list(APPEND CMAKE_FIND_ROOT_PATH ${CORVENA_CROSS_DEPS})

# nlohmann/json is header-only: its own headers, staged alone, so that the host's /usr/include
# never reaches the cross compiler.
find_path(corvena_host_nlohmann nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CORVENA_CROSS_DEPS}/include)
file(CREATE_LINK ${corvena_host_nlohmann}/nlohmann ${CORVENA_CROSS_DEPS}/include/nlohmann SYMBOLIC)
set(nlohmann_version_header ${corvena_host_nlohmann}/nlohmann/detail/abi_macros.hpp)
if(NOT EXISTS ${nlohmann_version_header})
    set(nlohmann_version_header ${corvena_host_nlohmann}/nlohmann/json.hpp)
endif()
set(nlohmann_version "")
foreach(part MAJOR MINOR PATCH)
    file(STRINGS ${nlohmann_version_header} line
         REGEX "#define NLOHMANN_JSON_VERSION_${part} +[0-9]+")
    string(REGEX REPLACE ".*_${part} +([0-9]+).*" "\\1" number "${line}")
    list(APPEND nlohmann_version ${number})
endforeach()
list(JOIN nlohmann_version . nlohmann_version)
set(nlohmann_config_dir ${CORVENA_CROSS_DEPS}/lib/cmake/nlohmann_json)
file(WRITE ${nlohmann_config_dir}/nlohmann_jsonConfig.cmake [=[
if(NOT TARGET nlohmann_json::nlohmann_json)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    get_filename_component(_nlohmann_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES "${_nlohmann_prefix}/include")
endif()
]=])
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${nlohmann_config_dir}/nlohmann_jsonConfigVersion.cmake
                                 VERSION ${nlohmann_version} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)

# GoogleTest, built once per build folder from Debian's sources with the same toolchain.
if(BUILD_TESTING AND NOT EXISTS ${CORVENA_CROSS_DEPS}/lib/cmake/GTest/GTestConfig.cmake)
    set(gtest_build ${CMAKE_BINARY_DIR}/cross-deps-build/googletest)
    message(STATUS "Building GoogleTest for Windows")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S /usr/src/googletest -B ${gtest_build} -G ${CMAKE_GENERATOR}
                -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
                -DCMAKE_INSTALL_PREFIX=${CORVENA_CROSS_DEPS} -DCMAKE_INSTALL_LIBDIR=lib
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${gtest_build} --target install --parallel 2
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()

# Programs of this build run under Wine, in a prefix of this build folder.
set(CORVENA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CORVENA_WINE_PREFIX})
endif()
if(BUILD_TESTING)
    # Made while building, so that no test pays for Wine's first start.
    add_custom_command(OUTPUT ${CORVENA_WINE_PREFIX}/.ready
                       COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${CORVENA_WINE_PREFIX}
                       COMMENT "Preparing the Wine prefix")
    add_custom_target(corvena_wine_prefix ALL DEPENDS ${CORVENA_WINE_PREFIX}/.ready)
endif()
