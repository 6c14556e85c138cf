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
orvanta_windows_resources(orvanta "Orvanta ファイル一括コピー" MANIFEST Orvanta)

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

# What a Windows user gets, listed once for the stage (the installer and
# the MSI list the same files in their own terms): the program with Qt and
# the runtime, and the photo reduction, which may be left out.
set(ORVANTA_PROGRAM_FILES orvanta.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll libgcc_s_seh-1.dll
  libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_ja.qm)
set(ORVANTA_IMAGING_FILES orvanta_imaging.dll orvanta-imaging-helper.exe libjpeg-62.dll libpng16.dll libwebp.dll
  libwebpdemux.dll libzlib.dll)

# Signing, where a certificate is given: a PKCS#12 file and a file holding
# its password (and, optionally, an RFC 3161 time-stamp service), by which
# every program and DLL Orvanta ships (ours, Qt's and its plugins, the
# compiler's runtime, the codec libraries: built here, they exist nowhere
# else and have no reputation of their own, so Smart App Control or a
# publisher rule of WDAC or AppLocker lets them load only signed), the
# uninstaller inside the installer, the installer and the MSI are signed
# with SHA-256 by Debian's osslsigncode. A signature without a time stamp
# dies with its certificate. Without a certificate, everything is built
# unsigned.
set(ORVANTA_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file of the certificate the Windows files are signed with")
set(ORVANTA_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the PKCS#12 file's password")
set(ORVANTA_SIGN_TIMESTAMP "" CACHE STRING "RFC 3161 time-stamp service the signatures are stamped by")
set(ORVANTA_SIGN_SCRIPT "")
if(ORVANTA_SIGN_PKCS12)
  find_program(ORVANTA_OSSLSIGNCODE osslsigncode REQUIRED)
  set(ORVANTA_SIGN_SCRIPT ${PROJECT_BINARY_DIR}/sign-windows-file.sh)
  set(ORVANTA_SIGN_STAMP "")
  if(ORVANTA_SIGN_TIMESTAMP)
    set(ORVANTA_SIGN_STAMP "-ts '${ORVANTA_SIGN_TIMESTAMP}'")
  else()
    message(WARNING "Windows files are signed WITHOUT A TIME STAMP (no ORVANTA_SIGN_TIMESTAMP given): every "
      "signature becomes invalid the day the certificate expires, and Windows then refuses to load the program "
      "where a rule asks for a signature. Give an RFC 3161 time-stamp service for any build that is shipped.")
  endif()
  # Signs each file it is given in place, then checks the signature against
  # the certificate: a time-stamp service that fails is asked twice more,
  # and then the build fails, naming the file.
  file(WRITE ${ORVANTA_SIGN_SCRIPT} "#!/bin/sh\n# Signs the Windows files given, in place (written by the build).\nset -u\n"
    "trusted=\$(mktemp)\ntrap 'rm -f \"\$trusted\"' EXIT\n"
    "openssl pkcs12 -in '${ORVANTA_SIGN_PKCS12}' -passin 'file:${ORVANTA_SIGN_PASSWORD_FILE}' -nokeys -clcerts "
    "-out \"\$trusted\" 2>/dev/null || { echo \"signing: the certificate cannot be read\" >&2; exit 1; }\n"
    "for file in \"\$@\"; do\n"
    "  tries=0\n"
    "  until '${ORVANTA_OSSLSIGNCODE}' sign -pkcs12 '${ORVANTA_SIGN_PKCS12}' -readpass '${ORVANTA_SIGN_PASSWORD_FILE}' "
    "-h sha256 -n 'Orvanta' -i 'https://orvanta.org/' ${ORVANTA_SIGN_STAMP} -in \"\$file\" -out \"\$file.signed\" >/dev/null; do\n"
    "    rm -f \"\$file.signed\"\n"
    "    tries=\$((tries + 1))\n"
    "    [ \$tries -lt 3 ] || { echo \"signing failed: \$file\" >&2; exit 1; }\n"
    "    sleep 2\n"
    "  done\n"
    "  mv \"\$file.signed\" \"\$file\"\n"
    "  '${ORVANTA_OSSLSIGNCODE}' verify -CAfile \"\$trusted\" -in \"\$file\" >/dev/null 2>&1 ||\n"
    "    { echo \"signing failed: \$file is not signed by the certificate\" >&2; exit 1; }\n"
    "done\n")
  message(STATUS "Windows files are signed with ${ORVANTA_SIGN_PKCS12}")
else()
  message(STATUS "Windows files are not signed: no certificate given (ORVANTA_SIGN_PKCS12)")
endif()

# The stage: those files and the icon, the programs and DLLs stripped of
# their debugging symbols, every one of them signed.
set(ORVANTA_STAGE_STAMP ${PROJECT_BINARY_DIR}/installer-stage.stamp)
set(ORVANTA_STAGE_COPIES)
set(ORVANTA_STAGE_SIGNING)
if(ORVANTA_SIGN_SCRIPT)
  # "+": find fails where the script fails ("\;" would pass over it).
  set(ORVANTA_STAGE_SIGNING COMMAND find ${ORVANTA_STAGE} "(" -name "*.dll" -o -name "*.exe" ")"
    -exec sh ${ORVANTA_SIGN_SCRIPT} {} +)
endif()
foreach(file IN LISTS ORVANTA_PROGRAM_FILES ORVANTA_IMAGING_FILES ITEMS orvanta.ico)
  list(APPEND ORVANTA_STAGE_COPIES COMMAND ${CMAKE_COMMAND} -E copy ${ORVANTA_WINDOWS_BIN}/${file} ${ORVANTA_STAGE}/${file})
endforeach()
add_custom_command(OUTPUT ${ORVANTA_STAGE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVANTA_STAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANTA_STAGE}/platforms ${ORVANTA_STAGE}/styles ${ORVANTA_STAGE}/translations
  ${ORVANTA_STAGE_COPIES}
  COMMAND find ${ORVANTA_STAGE} "(" -name "*.dll" -o -name "*.exe" ")" -exec ${CMAKE_STRIP} --strip-unneeded {} +
  ${ORVANTA_STAGE_SIGNING}
  COMMAND ${CMAKE_COMMAND} -E touch ${ORVANTA_STAGE_STAMP}
  DEPENDS orvanta orvanta_imaging orvanta-imaging-helper ${ORVANTA_ICON}
  VERBATIM)

# The installer, Orvanta-VERSION-setup.exe, packed by Debian's makensis as
# app/windows/orvanta.nsi lays it out. Where files are signed, the NSIS
# plugins the installer and its uninstaller unpack and load (System,
# UserInfo, nsDialogs) are signed copies of Debian's.
find_program(ORVANTA_MAKENSIS makensis REQUIRED)
set(ORVANTA_NSIS_SIGNING)
set(ORVANTA_NSIS_PLUGINS_STAMP)
if(ORVANTA_SIGN_SCRIPT)
  find_path(ORVANTA_NSIS_PLUGINS_SOURCE System.dll PATHS /usr/share/nsis/Plugins/amd64-unicode
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(ORVANTA_NSIS_PLUGINS ${PROJECT_BINARY_DIR}/nsis-plugins)
  set(ORVANTA_NSIS_PLUGINS_STAMP ${PROJECT_BINARY_DIR}/nsis-plugins.stamp)
  add_custom_command(OUTPUT ${ORVANTA_NSIS_PLUGINS_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ORVANTA_NSIS_PLUGINS}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANTA_NSIS_PLUGINS_SOURCE} ${ORVANTA_NSIS_PLUGINS}
    COMMAND find ${ORVANTA_NSIS_PLUGINS} -name "*.dll" -exec sh ${ORVANTA_SIGN_SCRIPT} {} +
    COMMAND ${CMAKE_COMMAND} -E touch ${ORVANTA_NSIS_PLUGINS_STAMP}
    VERBATIM)
  set(ORVANTA_NSIS_SIGNING "-DSIGN=sh ${ORVANTA_SIGN_SCRIPT}" "-DPLUGINS=${ORVANTA_NSIS_PLUGINS}")
endif()
add_custom_command(OUTPUT ${ORVANTA_INSTALLER}
  COMMAND ${ORVANTA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${ORVANTA_STAGE} -DOUTFILE=${ORVANTA_INSTALLER}
    ${ORVANTA_NSIS_SIGNING} ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvanta.nsi
  DEPENDS ${ORVANTA_STAGE_STAMP} ${ORVANTA_NSIS_PLUGINS_STAMP} ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvanta.nsi
  VERBATIM)

# The portable zip, Orvanta-VERSION-portable.zip: one folder of the same
# name holding the stage, to unpack anywhere (a USB stick included) and run.
set(ORVANTA_PORTABLE_FOLDER ${PROJECT_BINARY_DIR}/portable/Orvanta-${PROJECT_VERSION}-portable)
add_custom_command(OUTPUT ${ORVANTA_PORTABLE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/portable
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANTA_STAGE} ${ORVANTA_PORTABLE_FOLDER}
  COMMAND ${CMAKE_COMMAND} -E rm ${ORVANTA_PORTABLE_FOLDER}/orvanta.ico
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/portable
    ${CMAKE_COMMAND} -E tar cf ${ORVANTA_PORTABLE} --format=zip Orvanta-${PROJECT_VERSION}-portable
  DEPENDS ${ORVANTA_STAGE_STAMP}
  VERBATIM)

# The MSI, Orvanta-VERSION.msi, written by the wixl that
# scripts/windows-deps.sh builds beside the libraries (Debian's own crashes
# on the product's name), as app/windows/orvanta.wxs lays it out.
find_program(ORVANTA_WIXL wixl PATHS $ENV{ORVANTA_WINDOWS_PREFIX}/../msitools/bin ${CMAKE_PREFIX_PATH}/../msitools/bin
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
get_filename_component(ORVANTA_WIXL_FOLDER ${ORVANTA_WIXL} DIRECTORY CACHE)
set(ORVANTA_MSI_SIGNING)
if(ORVANTA_SIGN_SCRIPT)
  set(ORVANTA_MSI_SIGNING COMMAND sh ${ORVANTA_SIGN_SCRIPT} ${ORVANTA_MSI})
endif()
# What wixl drops is set after it (app/windows/finish_msi.sh).
add_custom_command(OUTPUT ${ORVANTA_MSI}
  COMMAND ${ORVANTA_WIXL} -a x64 -D VERSION=${PROJECT_VERSION} -D NEXT_VERSION=${ORVANTA_NEXT_VERSION}
    -D PROGRAM_COMPONENT=${ORVANTA_MSI_PROGRAM_COMPONENT}
    -I ${ORVANTA_STAGE} -o ${ORVANTA_MSI} ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvanta.wxs
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/finish_msi.sh ${ORVANTA_WIXL_FOLDER}/msibuild ${ORVANTA_MSI}
    ${PROJECT_VERSION} ${ORVANTA_NEXT_VERSION}
  ${ORVANTA_MSI_SIGNING}
  DEPENDS ${ORVANTA_STAGE_STAMP} ${CMAKE_CURRENT_SOURCE_DIR}/windows/orvanta.wxs
    ${CMAKE_CURRENT_SOURCE_DIR}/windows/finish_msi.sh
  WORKING_DIRECTORY ${ORVANTA_STAGE}
  VERBATIM)
add_custom_target(orvanta_installer ALL DEPENDS ${ORVANTA_INSTALLER} ${ORVANTA_PORTABLE} ${ORVANTA_MSI})
