# The Windows build: the program, the module, its helper and the tests all
# in one folder, with the DLLs they load beside them (the compiler's runtime
# and the libraries of scripts/windows-deps.sh), as Windows looks for DLLs
# in the program's own folder first.
set(ORVANTA_WINDOWS_BIN "${PROJECT_BINARY_DIR}/app")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${ORVANTA_WINDOWS_BIN}")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${ORVANTA_WINDOWS_BIN}")

execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
  OUTPUT_VARIABLE ORVANTA_LIBSTDCXX_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_s_seh-1.dll
  OUTPUT_VARIABLE ORVANTA_LIBGCC_DLL OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(ORVANTA_WINPTHREAD_DLL libwinpthread-1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH REQUIRED)
file(GLOB ORVANTA_PREFIX_DLLS "$ENV{ORVANTA_WINDOWS_PREFIX}/bin/*.dll")
set(ORVANTA_RUNTIME_DLLS ${ORVANTA_LIBSTDCXX_DLL} ${ORVANTA_LIBGCC_DLL} ${ORVANTA_WINPTHREAD_DLL})
file(COPY ${ORVANTA_RUNTIME_DLLS} ${ORVANTA_PREFIX_DLLS} DESTINATION "${ORVANTA_WINDOWS_BIN}")

# Unicode throughout: every call takes UTF-16. MinGW's runtime offers the
# thread-safe POSIX time functions (localtime_r) when asked.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
  _POSIX_THREAD_SAFE_FUNCTIONS)

# A Windows file's version information, in full (major.minor.patch), and
# for a program its manifest: orvanta_windows_resources(TARGET DESCRIPTION
# [MANIFEST NAME]).
function(orvanta_windows_resources target description)
  set(ORVANTA_RC_DESCRIPTION "${description}")
  get_target_property(type ${target} TYPE)
  get_target_property(ORVANTA_RC_NAME ${target} OUTPUT_NAME)
  if(NOT ORVANTA_RC_NAME)
    set(ORVANTA_RC_NAME ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(ORVANTA_RC_FILETYPE VFT_APP)
    set(ORVANTA_RC_FILE "${ORVANTA_RC_NAME}.exe")
  else()
    set(ORVANTA_RC_FILETYPE VFT_DLL)
    set(ORVANTA_RC_FILE "${ORVANTA_RC_NAME}.dll")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(ARGC GREATER 3 AND ARGV2 STREQUAL "MANIFEST")
    set(ORVANTA_MANIFEST_NAME ${ARGV3})
    set(ORVANTA_VERSION_QUAD ${PROJECT_VERSION}.0)
    set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    configure_file(${PROJECT_SOURCE_DIR}/app/windows/orvanta.manifest.in ${manifest} @ONLY)
    set(manifest_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
    file(WRITE ${manifest_rc} "#include <winuser.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${manifest}\"\n")
    set_source_files_properties(${manifest_rc} PROPERTIES OBJECT_DEPENDS ${manifest})
    target_sources(${target} PRIVATE ${manifest_rc})
  endif()
endfunction()

# What app/windows/windows_program.cmake builds for Windows users, which the
# tests install and run: the installer, the portable zip and the MSI.
set(ORVANTA_INSTALLER "${PROJECT_BINARY_DIR}/Orvanta-${PROJECT_VERSION}-setup.exe")
set(ORVANTA_PORTABLE "${PROJECT_BINARY_DIR}/Orvanta-${PROJECT_VERSION}-portable.zip")
set(ORVANTA_MSI "${PROJECT_BINARY_DIR}/Orvanta-${PROJECT_VERSION}.msi")
# The files they hold, as installed.
set(ORVANTA_STAGE ${PROJECT_BINARY_DIR}/installer-stage)
# The version after this one: the MSI replaces every version below it, this
# one built again included.
math(EXPR ORVANTA_NEXT_PATCH "${PROJECT_VERSION_PATCH} + 1")
set(ORVANTA_NEXT_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${ORVANTA_NEXT_PATCH})
# The MSI's component of the program, by which the program tells it was
# installed from the MSI.
set(ORVANTA_MSI_PROGRAM_COMPONENT "EB5DD22C-6E8F-4C0A-A2E3-0D8B564D5787")
