# The app: start-up and main window on the shell, with the packaged pages, the in-page companion
# and the application icon embedded at build time. `corvena_app` holds all of it, for the
# executable and for the tests that drive a real window.

set(embed_script ${CMAKE_CURRENT_SOURCE_DIR}/embed_files.cmake)
set(embedded_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)

# corvena_embed(FUNCTION BASE folder FILES relative paths...): a generated source in the build dir.
function(corvena_embed function)
    cmake_parse_arguments(E "" "BASE" "FILES" ${ARGN})
    set(output ${embedded_dir}/${function}.cpp)
    list(TRANSFORM E_FILES PREPEND ${E_BASE}/ OUTPUT_VARIABLE inputs)
    list(JOIN E_FILES "|" file_list)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${function} -DBASE=${E_BASE}
                "-DFILES=${file_list}" -P ${embed_script}
        DEPENDS ${inputs} ${embed_script}
        COMMENT "Embedding ${function}"
        VERBATIM)
    set_property(DIRECTORY APPEND PROPERTY embedded_sources ${output})
endfunction()

# Every file of ui/ (hidden files aside), as it is at build time.
file(GLOB_RECURSE packaged_pages RELATIVE ${PROJECT_SOURCE_DIR}/ui CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/ui/*)
list(FILTER packaged_pages EXCLUDE REGEX "(^|/)[.~]|~$")
corvena_embed(packaged_pages BASE ${PROJECT_SOURCE_DIR}/ui FILES ${packaged_pages})

file(GLOB companion_files RELATIVE ${PROJECT_SOURCE_DIR}/inject CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/inject/companion.js)
corvena_embed(companion_files BASE ${PROJECT_SOURCE_DIR}/inject FILES ${companion_files})

set(icon_dir ${PROJECT_SOURCE_DIR}/icons/${CORVENA_VARIANT})
set(window_icons 16x16.png 24x24.png 32x32.png 48x48.png 64x64.png 128x128.png 256x256.png)
set(present_icons "")
foreach(icon IN LISTS window_icons)
    if(EXISTS ${icon_dir}/${icon})
        list(APPEND present_icons ${icon})
    endif()
endforeach()
corvena_embed(icon_files BASE ${icon_dir} FILES ${present_icons})

get_property(embedded_sources DIRECTORY PROPERTY embedded_sources)
add_library(corvena_app STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/app.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/initialization_script.cpp
    ${embedded_sources})
target_include_directories(corvena_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvena_app PUBLIC corvena_commands corvena_product PRIVATE corvena_warnings)
if(WIN32)
    target_link_libraries(corvena_app PUBLIC corvena_shell_webview2)
    # The executable, with its Windows resources, is built in windows/.
    return()
endif()
target_link_libraries(corvena_app PUBLIC corvena_shell_webkitgtk)

add_executable(corvena ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(corvena PRIVATE corvena_app corvena_warnings)

include(${PROJECT_SOURCE_DIR}/packaging/linux/install.cmake OPTIONAL)
