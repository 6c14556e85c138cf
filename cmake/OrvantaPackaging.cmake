# Where each part is installed, and the two Debian packages built from
# them by CPack: orvanta (the program) and orvanta-imaging (the reduction
# module with its helper).
# A desktop program installs into /usr unless told otherwise, where the
# private library folder is the multiarch one.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Where cmake --install puts the program" FORCE)
endif()
include(GNUInstallDirs)

set(ORVANTA_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/orvanta")
# The program finds the module relative to itself once installed.
file(RELATIVE_PATH ORVANTA_MODULE_FROM_PROGRAM "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${ORVANTA_MODULE_INSTALL_DIR}")

set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VENDOR "The Orvanta developers")
set(CPACK_PACKAGE_CONTACT "The Orvanta developers <developers@orvanta.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program imaging)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvanta.org/")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME orvanta)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS orvanta-imaging)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
  "copies named files out of a large folder tree\nOrvanta finds each of up to 10,000 file names anywhere below a source\nfolder and copies it flat into a destination folder, writing a CSV report\nof every name's outcome. Its interface is in Japanese.")
set(CPACK_DEBIAN_IMAGING_PACKAGE_NAME orvanta-imaging)
set(CPACK_DEBIAN_IMAGING_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_IMAGING_DESCRIPTION
  "photo reduction for Orvanta\nLets Orvanta shrink JPEG photos while it copies them: turned upright by\ntheir EXIF orientation, resized with a Lanczos filter and saved at\nquality 90. Photos are decoded in helper processes.")

# Each package's copyright and changelog, and the program's manual page,
# as Debian asks.
set(changelog "${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz")
set(manual "${PROJECT_BINARY_DIR}/packaging/orvanta.1.gz")
file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/packaging")
execute_process(COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/app/packaging/changelog"
  OUTPUT_FILE "${changelog}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND gzip -9nc "${PROJECT_SOURCE_DIR}/app/packaging/orvanta.1"
  OUTPUT_FILE "${manual}" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${manual}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT program)
foreach(component program imaging)
  set(package orvanta)
  if(component STREQUAL imaging)
    set(package orvanta-imaging)
  endif()
  install(FILES "${PROJECT_SOURCE_DIR}/app/packaging/copyright" "${changelog}"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${package}" COMPONENT ${component})
endforeach()

include(CPack)
