# The suites without a window, built for Windows and run under Wine: the
# run, the image reduction, the helpers, and the Windows file layer's own
# cases. Each suite runs whole in one Wine process.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
find_program(ORVANTA_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)

add_library(orvanta_test_support STATIC support/temp_tree.cpp support/jpeg_fixtures.cpp support/planar_agreement.cpp
  support/windows_child.cpp)
orvanta_expose_folder(orvanta_test_support PUBLIC tests/support)
target_link_libraries(orvanta_test_support PUBLIC orvanta_imaging_core PNG::PNG JPEG::JPEG PkgConfig::WEBP)
link_libraries(orvanta_warnings)

add_executable(windows_core_tests
  test_commit_order.cpp
  test_copy_run.cpp
  test_fixed_point_resampler.cpp
  test_helper_protocol.cpp
  test_long_names.cpp
  test_name_list.cpp
  test_paths.cpp
  test_planar_reduction.cpp
  test_reduce_image.cpp
  test_windows_files.cpp
  test_windows_helpers.cpp
)
target_link_libraries(windows_core_tests PRIVATE orvanta_helpers orvanta_run orvanta_test_support ntdll
  GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_definitions(windows_core_tests PRIVATE ORVANTA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(windows_core_tests orvanta_imaging orvanta-imaging-helper)

# The blocks the image module's own operator new hands out.
add_executable(windows_kept_blocks_tests test_kept_blocks_windows.cpp ${PROJECT_SOURCE_DIR}/imaging/kept_blocks_windows.cpp)
target_include_directories(windows_kept_blocks_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(windows_kept_blocks_tests PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME windows_kept_blocks COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix WINEDEBUG=-all
  ${ORVANTA_WINE} $<TARGET_FILE:windows_kept_blocks_tests>)

# Another program for the tests: a run or a helper's user to kill, or the
# holder of a locked file.
add_executable(windows_test_child support/windows_test_child.cpp)
target_link_libraries(windows_test_child PRIVATE orvanta_helpers orvanta_run)
add_dependencies(windows_core_tests windows_test_child)

# Wine keeps its settings in a prefix of the build's own.
add_test(NAME windows_core COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix WINEDEBUG=-all
  ${ORVANTA_WINE} $<TARGET_FILE:windows_core_tests>)
set_tests_properties(windows_core PROPERTIES TIMEOUT 900)

# The scan on a real NTFS folder of names up to 765 bytes, under Wine.
add_test(NAME windows_long_names_on_ntfs COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix
  bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_ntfs_names.sh ${ORVANTA_WINE} $<TARGET_FILE:windows_core_tests>)
set_tests_properties(windows_long_names_on_ntfs PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

if(NOT ORVANTA_WITH_WINDOW)
  return()
endif()

# The window's tests on Qt's offscreen platform, under Wine.
find_package(Qt6 REQUIRED COMPONENTS Test)
set(CMAKE_AUTOMOC ON)
add_executable(windows_widget_tests widget_test_main.cpp test_accessibility.cpp test_main_window.cpp
  test_progress_dialog.cpp)
target_link_libraries(windows_widget_tests PRIVATE orvanta_app orvanta_test_support Qt6::Test GTest::gtest GTest::gmock)
get_target_property(ORVANTA_QT_TEST_DLL Qt6::Test IMPORTED_LOCATION_RELEASE)
file(COPY ${ORVANTA_QT_TEST_DLL} DESTINATION ${ORVANTA_WINDOWS_BIN})
add_test(NAME windows_widgets COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix
  WINEDEBUG=-all QT_QPA_PLATFORM=offscreen ${ORVANTA_WINE} $<TARGET_FILE:windows_widget_tests>)
set_tests_properties(windows_widgets PROPERTIES TIMEOUT 600)

# What a Windows user installs or unpacks, each in a fresh Wine set up as a
# Japanese Windows in Xvfb: the installer for all users (with and without
# the reduction) and for one user, the portable zip (leaving nothing, and
# its window at 125 % and 150 %), and the MSI; each driven through one run
# with the reduction on and removed, leaving nothing.
add_test(NAME windows_installer
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_installer_e2e.sh ${ORVANTA_WINE} ${ORVANTA_INSTALLER}
    ${PROJECT_BINARY_DIR}/windows-screenshot.png ${ORVANTA_MAKENSIS} ${PROJECT_SOURCE_DIR}/app/windows/orvanta.nsi
    ${ORVANTA_STAGE} ${PROJECT_VERSION})
add_test(NAME windows_portable
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_portable_e2e.sh ${ORVANTA_WINE} ${ORVANTA_PORTABLE}
    ${PROJECT_BINARY_DIR}/windows-portable.png $<TARGET_FILE:windows_test_child>)
add_test(NAME windows_msi COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_msi_e2e.sh ${ORVANTA_WINE} ${ORVANTA_MSI}
  ${ORVANTA_WIXL} ${PROJECT_SOURCE_DIR}/app/windows/orvanta.wxs ${ORVANTA_STAGE} ${PROJECT_VERSION} ${ORVANTA_NEXT_VERSION}
  ${ORVANTA_MSI_PROGRAM_COMPONENT} ${PROJECT_SOURCE_DIR}/app/windows/finish_msi.sh ${ORVANTA_INSTALLER})
set_tests_properties(windows_installer windows_portable windows_msi PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

# The folder chooser and the save dialog on a share that holds every
# request, under Wine: the share is the Linux build's slow file system
# (ORVANTA_SLOWFS, the path of its orvanta-slowfs), which the test command
# gives.
set(ORVANTA_SLOWFS "" CACHE FILEPATH "The Linux build's orvanta-slowfs, for the Windows test on a held share")
if(ORVANTA_SLOWFS)
  add_test(NAME windows_held_share
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_held_share_e2e.sh ${ORVANTA_WINE} ${ORVANTA_PORTABLE} ${ORVANTA_SLOWFS})
  set_tests_properties(windows_held_share PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
else()
  message(STATUS "No Windows test on a held share: no ORVANTA_SLOWFS given")
endif()

# Signed, where the build was given a certificate.
if(ORVANTA_SIGN_PKCS12)
  add_test(NAME windows_signatures
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_signatures.sh ${ORVANTA_WINE} ${ORVANTA_SIGN_PKCS12}
      ${ORVANTA_SIGN_PASSWORD_FILE} ${ORVANTA_STAGE} ${ORVANTA_INSTALLER} ${ORVANTA_MSI} ${ORVANTA_PORTABLE}
      ${ORVANTA_WIXL_FOLDER}/msiextract)
  set_tests_properties(windows_signatures PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  add_test(NAME windows_signing_failure
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/windows_signing_failure.sh ${PROJECT_BINARY_DIR}/sign-windows-file.sh
      $<TARGET_FILE:orvanta-imaging-helper>)
endif()
