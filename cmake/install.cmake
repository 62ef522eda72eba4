# Install rules, in two components:
#   development  the toolkit: its library (static, or shared with BUILD_SHARED_LIBS=ON), the
#                header, the CMake package, the pkg-config module, the manual page
#                vorka-console(3), the example project, the licence
#   programs     the programs with their manual pages, and the licence
# As a subproject (VORKA_INSTALL=ON there) only the development component exists: the toolkit
# joins the export set VorkaConsoleTargets, so that a project's own installed targets can
# link vorka::console.
include(CMakePackageConfigHelpers)

set(VORKA_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/VorkaConsole")
# Each package's folder under share/doc holds its copyright file (the MIT licence), as
# Debian wants it, also for an installation of its own.
set(VORKA_DEV_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/libvorka-console-dev")
set(VORKA_PROGRAMS_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/vorka-tools")

install(TARGETS vorka_console EXPORT VorkaConsoleTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/console/include/console/console.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vorka/console" COMPONENT development)

install(EXPORT VorkaConsoleTargets NAMESPACE vorka:: DESTINATION "${VORKA_CMAKE_DIR}" COMPONENT development)
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/VorkaConsoleConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/VorkaConsoleConfig.cmake" INSTALL_DESTINATION "${VORKA_CMAKE_DIR}")
# 0.x: a new minor version may change the interface.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VorkaConsoleConfigVersion.cmake"
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VorkaConsoleConfig.cmake" "${PROJECT_BINARY_DIR}/VorkaConsoleConfigVersion.cmake"
  DESTINATION "${VORKA_CMAKE_DIR}" COMPONENT development)

# The pkg-config module finds its prefix from its own place, so that it holds wherever the
# tree is installed (cmake --install --prefix, a package). Folders given as absolute paths
# stay as given.
file(RELATIVE_PATH VORKA_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VORKA_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VORKA_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/cmake/vorka-console.pc.in" "${PROJECT_BINARY_DIR}/vorka-console.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vorka-console.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT development)

# Manual pages, compressed, with the version filled in (man/*.in).
# vorka_man_page(<name> <section> <component>)
function(vorka_man_page name section component)
  set(page "${PROJECT_BINARY_DIR}/man/${name}.${section}")
  configure_file("${PROJECT_SOURCE_DIR}/man/${name}.${section}.in" "${page}" @ONLY)
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND gzip -9 -n -k -f "${page}"
    DEPENDS "${page}" "${PROJECT_SOURCE_DIR}/man/${name}.${section}.in"
    COMMENT "Compressing the manual page ${name}(${section})")
  add_custom_target(vorka_man_${name} ALL DEPENDS "${page}.gz")
  install(FILES "${page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}" COMPONENT ${component})
endfunction()

vorka_man_page(vorka-console 3 development)
install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" DESTINATION "${VORKA_DEV_DOC_DIR}"
  COMPONENT development)
# The example project builds against the installed toolkit (see its CMakeLists.txt).
install(FILES
    "${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt"
    "${PROJECT_SOURCE_DIR}/examples/greeting.cpp"
    "${PROJECT_SOURCE_DIR}/examples/greeting.h"
    "${PROJECT_SOURCE_DIR}/examples/order.cpp"
  DESTINATION "${VORKA_DEV_DOC_DIR}/examples" COMPONENT development)

if(TARGET vorka04to05)
  foreach(program vorka04to05 vorka05to04 vorka-records console-demo)
    vorka_man_page(${program} 1 programs)
  endforeach()
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" DESTINATION "${VORKA_PROGRAMS_DOC_DIR}"
    COMPONENT programs)
endif()
