# Debian packages (make package): the programs, and the toolkit for developers.
set(CPACK_PACKAGE_NAME vorka)
set(CPACK_PACKAGE_VENDOR "Vorka")
set(CPACK_PACKAGE_CONTACT "Vorka maintainers <vorka@localhost>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Each package has a synopsis of its own: the first line of its description below.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_COMPONENTS_ALL programs development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vorka-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
# The first line is the synopsis, the others the long description.
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "Converter and viewer of the Vorka data file, and the console toolkit's demo
vorka04to05 converts VORKA.DAT from record layout 04 to layout 05, keeping the old
file as VORKA.SIK. vorka-records checks, lists and browses the records. console-demo
shows the console toolkit's screen elements and the key values a terminal sends.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvorka-console-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-dev")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Console toolkit for text-mode screens on Linux terminals (development files)
Colours and cursor control, keyboard input with PC scan codes, text utilities,
frames, a selection list and a line input field, for C++17 and later. Contains the
static library, the header console/console.h, the CMake package VorkaConsole and the
pkg-config module vorka-console.")

include(CPack)
