# The program for Windows: a GUI program (no console window) with its icon
# and version information, and beside it in one folder everything it loads:
# Qt's DLLs, the Windows platform plugin and style plugin, Qt's Japanese
# texts, and the compiler's runtime (copied there by OrvantaWindows.cmake).
set_target_properties(orvanta PROPERTIES WIN32_EXECUTABLE ON)

# The icon, made from the PNGs that were rendered from the SVG, 16 to 256 px.
find_program(ORVANTA_ICOTOOL icotool REQUIRED)
set(ORVANTA_ICON_PNGS)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND ORVANTA_ICON_PNGS ${CMAKE_CURRENT_SOURCE_DIR}/desktop/icons/org.orvanta.Orvanta-${size}.png)
endforeach()
set(ORVANTA_ICON ${ORVANTA_WINDOWS_BIN}/orvanta.ico)
add_custom_command(OUTPUT ${ORVANTA_ICON}
  COMMAND ${ORVANTA_ICOTOOL} -c -o ${ORVANTA_ICON} ${ORVANTA_ICON_PNGS}
  DEPENDS ${ORVANTA_ICON_PNGS} VERBATIM)
configure_file(windows/orvanta.rc.in ${CMAKE_CURRENT_BINARY_DIR}/orvanta.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/orvanta.rc PROPERTIES OBJECT_DEPENDS ${ORVANTA_ICON})
target_sources(orvanta PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/orvanta.rc)

# Qt's parts, where the program looks for them: the DLLs beside it, the
# plugins in platforms/ and styles/ (Qt searches the program's folder), the
# translations in translations/ (main.cpp looks there first).
get_target_property(ORVANTA_QT_CORE_DLL Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(ORVANTA_QT_BIN ${ORVANTA_QT_CORE_DLL} DIRECTORY)
get_filename_component(ORVANTA_QT_PREFIX ${ORVANTA_QT_BIN} DIRECTORY)
set(ORVANTA_QT_DLLS ${ORVANTA_QT_BIN}/Qt6Core.dll ${ORVANTA_QT_BIN}/Qt6Gui.dll ${ORVANTA_QT_BIN}/Qt6Widgets.dll)
file(COPY ${ORVANTA_QT_DLLS} DESTINATION ${ORVANTA_WINDOWS_BIN})
file(COPY ${ORVANTA_QT_PREFIX}/plugins/platforms/qwindows.dll ${ORVANTA_QT_PREFIX}/plugins/platforms/qoffscreen.dll
  DESTINATION ${ORVANTA_WINDOWS_BIN}/platforms)
file(COPY ${ORVANTA_QT_PREFIX}/plugins/styles/qwindowsvistastyle.dll DESTINATION ${ORVANTA_WINDOWS_BIN}/styles)
file(COPY /usr/share/qt6/translations/qtbase_ja.qm DESTINATION ${ORVANTA_WINDOWS_BIN}/translations)

# The installer, Orvanta-VERSION-setup.exe in the build folder: the program
# folder staged with the DLLs and programs stripped of their debugging
# symbols, then packed by Debian's makensis as app/windows/orvanta.nsi lays
# it out. (An MSI by wixl was the first choice; Debian's libmsi crashes on a
# text that mixes ASCII and Japanese, such as the product's name.)
find_program(ORVANTA_MAKENSIS makensis REQUIRED)
set(ORVANTA_STAGE ${PROJECT_BINARY_DIR}/installer-stage)
add_custom_command(OUTPUT ${ORVANTA_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVANTA_STAGE}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANTA_WINDOWS_BIN} ${ORVANTA_STAGE}
  COMMAND find ${ORVANTA_STAGE} "(" -name "*.dll" -o -name "*.exe" ")" -exec ${CMAKE_STRIP} --strip-unneeded {} +
  COMMAND ${ORVANTA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${ORVANTA_STAGE} -DOUTFILE=${ORVANTA_INSTALLER}
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvanta.nsi
  DEPENDS orvanta orvanta_imaging orvanta-imaging-helper ${ORVANTA_ICON} ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvanta.nsi
  VERBATIM)
add_custom_target(orvanta_installer ALL DEPENDS ${ORVANTA_INSTALLER})
