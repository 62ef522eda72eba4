# Debian packages (make package, scripts/build-packages.sh): the programs, and the toolkit for
# developers. Native packages: the Debian changelog is cmake/debian/changelog, the copyright
# file cmake/debian/copyright (both installed by install.cmake and by the rules below).
set(CPACK_PACKAGE_NAME vorka)
set(CPACK_PACKAGE_VENDOR "vorka04to05")
set(CPACK_PACKAGE_CONTACT "vorka04to05 maintainers <maintainers@vorka04to05.example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/strip.cmake")
# Each package has a synopsis of its own: the first line of its description below.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENTS_ALL programs development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE vorka)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vorka04to05.example.org/")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vorka-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
# The first line is the synopsis, the others the long description (at most 80 columns).
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "converter and viewer of the Vorka data file
vorka04to05 converts VORKA.DAT from record layout 04 to layout 05, keeping
the old file as VORKA.SIK; vorka05to04 goes back to layout 04, keeping the
records written since. vorka-records checks, lists and browses the records.
console-demo shows the console toolkit's screen elements and the key values
a terminal sends.")

# The static library needs the C++ standard library of the compiler it was built with.
string(REGEX MATCH "^[0-9]+" VORKA_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorka-console-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-${VORKA_GCC_MAJOR}-dev | libstdc++-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "console toolkit for text-mode screens on Linux terminals (development files)
Colours and cursor control, keyboard input with PC scan codes, text
utilities, frames, a selection list and a line input field, for C++17 and
later. Contains the static library, the header console/console.h, the CMake
package VorkaConsole, the pkg-config module vorka-console and an example
project.")

# The Debian changelog, compressed as Debian wants it, in each package's documentation folder.
set(VORKA_DEBIAN_CHANGELOG "${PROJECT_BINARY_DIR}/debian/changelog.gz")
add_custom_command(OUTPUT "${VORKA_DEBIAN_CHANGELOG}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/cmake/debian/changelog" "${PROJECT_BINARY_DIR}/debian/changelog"
  COMMAND gzip -9 -n -f "${PROJECT_BINARY_DIR}/debian/changelog"
  DEPENDS "${PROJECT_SOURCE_DIR}/cmake/debian/changelog")
add_custom_target(vorka_debian_changelog ALL DEPENDS "${VORKA_DEBIAN_CHANGELOG}")
install(FILES "${VORKA_DEBIAN_CHANGELOG}" DESTINATION "${VORKA_DEV_DOC_DIR}" COMPONENT development)
if(TARGET vorka04to05)
  install(FILES "${VORKA_DEBIAN_CHANGELOG}" DESTINATION "${VORKA_PROGRAMS_DOC_DIR}" COMPONENT programs)
endif()

include(CPack)
