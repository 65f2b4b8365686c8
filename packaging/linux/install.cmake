# Installs the app on Linux: the executable, its desktop entry and its icons in the hicolor theme,
# all named after the application's identifier (CORVENA_APP_IDENTIFIER of the top-level
# CMakeLists.txt, the app's APP_IDENTIFIER).
include(GNUInstallDirs)

string(SUBSTRING ${CORVENA_VARIANT} 0 1 initial)
string(SUBSTRING ${CORVENA_VARIANT} 1 -1 rest)
string(TOUPPER ${initial} initial)
set(APP_NAME ${initial}${rest})
set(APP_EXECUTABLE corvena)

install(TARGETS corvena RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(desktop_file ${PROJECT_BINARY_DIR}/packaging/${CORVENA_APP_IDENTIFIER}.desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/app.desktop.in ${desktop_file} @ONLY)
install(FILES ${desktop_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(icon_folder ${PROJECT_SOURCE_DIR}/icons/${CORVENA_VARIANT})
foreach(size 16 24 32 48 64 128 256 512)
    install(FILES ${icon_folder}/${size}x${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${CORVENA_APP_IDENTIFIER}.png)
endforeach()
install(FILES ${icon_folder}/128x128@2x.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128@2/apps
        RENAME ${CORVENA_APP_IDENTIFIER}.png)

# How an administrator sets the addresses for every user: /etc/<key>/addresses.json, as this example.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/addresses.json.example
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
