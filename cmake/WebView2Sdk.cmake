# The Microsoft Edge WebView2 SDK for the Windows build: the NuGet package Microsoft.Web.WebView2 at
# one pinned version, fetched by `dotnet restore` (cmake/webview2-sdk/) into the build folder, or
# given unpacked as -DWEBVIEW2_SDK_DIR=<folder holding build/native>. Defines the target
# `webview2_sdk` (headers, the interface identifiers) and the variables WEBVIEW2_LOADER_DLL and
# WEBVIEW2_LICENSE; WEBVIEW2_SDK_FOUND is false when neither way gives the package.
set(WEBVIEW2_SDK_VERSION 1.0.4314.35)
set(WEBVIEW2_SDK_DIR "" CACHE PATH
    "Unpacked Microsoft.Web.WebView2 package (the folder holding build/native); empty: fetch it")
set(WEBVIEW2_SDK_FOUND FALSE)

set(sdk_dir ${WEBVIEW2_SDK_DIR})
if(NOT sdk_dir)
    set(packages ${CMAKE_BINARY_DIR}/webview2-sdk/packages)
    set(restored ${packages}/microsoft.web.webview2/${WEBVIEW2_SDK_VERSION})
    if(NOT EXISTS ${restored}/build/native/include/WebView2.h)
        find_program(DOTNET_PROGRAM dotnet)
        if(DOTNET_PROGRAM)
            message(STATUS "Fetching the WebView2 SDK ${WEBVIEW2_SDK_VERSION} with dotnet")
            execute_process(
                COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
                        DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
                        ${DOTNET_PROGRAM} restore ${PROJECT_SOURCE_DIR}/cmake/webview2-sdk/WebView2Sdk.csproj
                        --packages ${packages} -p:WebView2SdkVersion=${WEBVIEW2_SDK_VERSION}
                        -p:MSBuildProjectExtensionsPath=${CMAKE_BINARY_DIR}/webview2-sdk/obj/
                RESULT_VARIABLE restore_result OUTPUT_VARIABLE restore_output
                ERROR_VARIABLE restore_output)
            if(NOT restore_result EQUAL 0)
                message(STATUS "dotnet restore failed:\n${restore_output}")
            endif()
        endif()
    endif()
    if(EXISTS ${restored}/build/native/include/WebView2.h)
        set(sdk_dir ${restored})
    endif()
endif()

if(sdk_dir AND EXISTS ${sdk_dir}/build/native/include/WebView2.h
   AND EXISTS ${sdk_dir}/build/native/x64/WebView2Loader.dll)
    set(WEBVIEW2_SDK_FOUND TRUE)
    set(WEBVIEW2_LOADER_DLL ${sdk_dir}/build/native/x64/WebView2Loader.dll)
    set(WEBVIEW2_LICENSE ${sdk_dir}/LICENSE.txt)
    set(WEBVIEW2_HEADER ${sdk_dir}/build/native/include/WebView2.h)

    # mingw-w64 spells the header "eventtoken.h"; the SDK includes "EventToken.h".
    set(shim ${CMAKE_BINARY_DIR}/webview2-sdk/include)
    file(MAKE_DIRECTORY ${shim})
    file(WRITE ${shim}/EventToken.h "#include <eventtoken.h>\n")

    # The SDK declares the interface identifiers and leaves their definitions to a MIDL file that
    # the package does not carry: they are generated from the header's own MIDL_INTERFACE lines.
    set(iids ${CMAKE_BINARY_DIR}/webview2-sdk/webview2_iids.cpp)
    add_custom_command(
        OUTPUT ${iids}
        COMMAND ${CMAKE_COMMAND} -DHEADER=${WEBVIEW2_HEADER} -DOUTPUT=${iids}
                -P ${PROJECT_SOURCE_DIR}/cmake/webview2_iids.cmake
        DEPENDS ${WEBVIEW2_HEADER} ${PROJECT_SOURCE_DIR}/cmake/webview2_iids.cmake
        COMMENT "Defining the WebView2 interface identifiers"
        VERBATIM)
    # The runtime version that this SDK targets, as the SDK's own options object gives it.
    file(STRINGS ${sdk_dir}/build/native/include/WebView2EnvironmentOptions.h target_line
         REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
    string(REGEX MATCH "[0-9][0-9.]+" WEBVIEW2_TARGET_VERSION "${target_line}")
    add_library(webview2_sdk STATIC ${iids})
    target_compile_definitions(webview2_sdk PUBLIC
                               CORVENA_WEBVIEW2_TARGET_VERSION="${WEBVIEW2_TARGET_VERSION}")
    # The SDK's header is not ours to keep warning-free.
    target_include_directories(webview2_sdk SYSTEM PUBLIC ${shim} ${sdk_dir}/build/native/include)
    target_link_libraries(webview2_sdk PUBLIC ole32 oleaut32 uuid)
    message(STATUS "WebView2 SDK: ${sdk_dir}")
else()
    message(STATUS "No WebView2 SDK (neither dotnet nor -DWEBVIEW2_SDK_DIR gave it): the Windows "
                   "window backend and its tests are skipped")
endif()
