# Windows installer packages of the app, built by wixl (Debian's wixl and msitools) from app.wxs:
# target corvena_msi (in the default build) makes <variant>-<version>-x64.msi, installed per user
# into %LOCALAPPDATA%\Programs, and <variant>-<version>-x64-machine.msi, per machine (ALLUSERS=1)
# into Program Files, both in packaging/ of the build folder. Included at the end of
# src/main/windows/CMakeLists.txt, whose icon_file, product_name and company it uses; only with the
# WebView2 backend, whose loader the packages carry.
if(NOT CORVENA_WEBVIEW2)
    return()
endif()

find_program(WIXL_PROGRAM wixl REQUIRED)
find_program(MSIBUILD_PROGRAM msibuild REQUIRED)
find_program(MSIINFO_PROGRAM msiinfo REQUIRED)

# Upgrade codes: fixed for good, one a product and scope. A package replaces an installed older
# one of the same code, so a changed code would install beside the old version instead.
set(corvena_perUser_upgrade_code AC92FB5E-AC3A-40FF-9120-4E16183DA6CB)
set(corvena_perMachine_upgrade_code 6660494F-C47D-477F-9CAB-6B671DC647C6)
set(belmora_perUser_upgrade_code E7E7D890-099F-4245-936C-5039ECBD33EE)
set(belmora_perMachine_upgrade_code 7BB5E05C-A036-4522-8FC7-D03B3F9E4BDC)
if(NOT DEFINED ${CORVENA_VARIANT}_perUser_upgrade_code)
    message(FATAL_ERROR "No upgrade codes for the variant ${CORVENA_VARIANT}")
endif()

# What every package of this build shares; corvena_msi() may be called from other folders, so it
# is kept in global properties rather than in this folder's variables.
set_property(GLOBAL PROPERTY corvena_msi_defines
    ProductName=${product_name} Manufacturer=${company} Executable=${CORVENA_VARIANT}.exe
    ExecutableSource=$<TARGET_FILE:corvena_windows_app> LoaderSource=${WEBVIEW2_LOADER_DLL}
    LicenseSource=${WEBVIEW2_LICENSE} IconSource=${icon_file})
set_property(GLOBAL PROPERTY corvena_msi_sources ${icon_file} ${WEBVIEW2_LOADER_DLL}
                                                 ${WEBVIEW2_LICENSE})
set_property(GLOBAL PROPERTY corvena_msi_upgrade_codes
    perUser=${${CORVENA_VARIANT}_perUser_upgrade_code}
    perMachine=${${CORVENA_VARIANT}_perMachine_upgrade_code})

# corvena_msi(OUTPUT file SCOPE perUser|perMachine VERSION version): a rule that builds the package
# `file` at `version`.
function(corvena_msi)
    cmake_parse_arguments(M "" "OUTPUT;SCOPE;VERSION" "" ${ARGN})
    get_property(defines GLOBAL PROPERTY corvena_msi_defines)
    get_property(sources GLOBAL PROPERTY corvena_msi_sources)
    get_property(codes GLOBAL PROPERTY corvena_msi_upgrade_codes)
    list(FILTER codes INCLUDE REGEX "^${M_SCOPE}=")
    if(NOT codes)
        message(FATAL_ERROR "corvena_msi: SCOPE is perUser or perMachine, not '${M_SCOPE}'")
    endif()
    string(REPLACE "${M_SCOPE}=" "" upgrade_code ${codes})
    list(APPEND defines Scope=${M_SCOPE} Version=${M_VERSION} UpgradeCode=${upgrade_code})
    set(here ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    list(JOIN defines "$<SEMICOLON>" defines)
    add_custom_command(
        OUTPUT ${M_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DWIXL=${WIXL_PROGRAM} -DMSIBUILD=${MSIBUILD_PROGRAM}
                -DMSIINFO=${MSIINFO_PROGRAM} -DSOURCE=${here}/app.wxs -DOUTPUT=${M_OUTPUT}
                "-DDEFINES=${defines}"
                "-DCONDITIONS=LanAddressPolicy=LAN_ADDRESS$<SEMICOLON>InternetAddressPolicy=INTERNET_ADDRESS"
                "-DSECURE=LAN_ADDRESS$<SEMICOLON>INTERNET_ADDRESS"
                -P ${here}/make_msi.cmake
        DEPENDS corvena_windows_app ${sources} ${here}/app.wxs ${here}/make_msi.cmake
        COMMENT "Building the installer package ${M_OUTPUT}"
        VERBATIM)
endfunction()

set(packages ${PROJECT_BINARY_DIR}/packaging)
set(package_name ${CORVENA_VARIANT}-${PROJECT_VERSION}-x64)
corvena_msi(OUTPUT ${packages}/${package_name}.msi SCOPE perUser VERSION ${PROJECT_VERSION})
corvena_msi(OUTPUT ${packages}/${package_name}-machine.msi SCOPE perMachine
            VERSION ${PROJECT_VERSION})
add_custom_target(corvena_msi ALL
                  DEPENDS ${packages}/${package_name}.msi ${packages}/${package_name}-machine.msi)
