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

# What app/windows/windows_program.cmake builds for Windows users, which the
# tests install and run: the installer, the portable zip and the MSI.
set(ORVANTA_INSTALLER "${PROJECT_BINARY_DIR}/Orvanta-${PROJECT_VERSION}-setup.exe")
set(ORVANTA_PORTABLE "${PROJECT_BINARY_DIR}/Orvanta-${PROJECT_VERSION}-portable.zip")
set(ORVANTA_MSI "${PROJECT_BINARY_DIR}/Orvanta-${PROJECT_VERSION}.msi")
