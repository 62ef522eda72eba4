# Installation in two components:
#   programs     the programs (and the shared toolkit library when BUILD_SHARED_LIBS is on)
#   development  the toolkit's library, header, CMake package and pkg-config module
include(CMakePackageConfigHelpers)

set(VORKA_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/VorkaConsole")

install(TARGETS vorka_console EXPORT VorkaConsoleTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT programs NAMELINK_COMPONENT development
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT programs)
install(FILES console/include/console/console.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vorka/console" COMPONENT development)

install(EXPORT VorkaConsoleTargets NAMESPACE vorka:: DESTINATION "${VORKA_CMAKE_DIR}" COMPONENT development)
configure_package_config_file(cmake/VorkaConsoleConfig.cmake.in
  "${PROJECT_BINARY_DIR}/VorkaConsoleConfig.cmake" INSTALL_DESTINATION "${VORKA_CMAKE_DIR}")
# 0.x: a new minor version may change the interface.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VorkaConsoleConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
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
configure_file(cmake/vorka-console.pc.in "${PROJECT_BINARY_DIR}/vorka-console.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vorka-console.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT development)
