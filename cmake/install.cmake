# Install rules, in two components:
#   development  the toolkit: its library (static, or shared with BUILD_SHARED_LIBS=ON), the
#                header, the CMake package, the pkg-config module, the manual page
#                vorka-console(3), the example project, the licence, the developers' guides
#   programs     the programs with their manual pages, vorka-records' bash completion, the
#                licence, the administrators' guides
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

# The pkg-config module names its folders as plain absolute paths, so that pkg-config drops
# the system's own (-L/usr/lib/<triplet>, -I/usr/include) from a link line. The prefix is the
# one the files are installed under (cmake --install --prefix, or the packages' /usr), so the
# module is written when it is installed; folders given as absolute paths stay as given.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VORKA_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VORKA_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(VORKA_PC_PREFIX "@VORKA_PC_PREFIX@")   # filled in at install time
configure_file("${PROJECT_SOURCE_DIR}/cmake/vorka-console.pc.in" "${PROJECT_BINARY_DIR}/vorka-console.pc.in" @ONLY)
# For the build tree (tests read it), the prefix the build was configured for.
set(VORKA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
configure_file("${PROJECT_BINARY_DIR}/vorka-console.pc.in" "${PROJECT_BINARY_DIR}/vorka-console.pc" @ONLY)
# CPack's DEB generator installs with DESTDIR, CMAKE_INSTALL_PREFIX being the packages' /usr.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORKA_PC_DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
else()
  set(VORKA_PC_DESTINATION "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
endif()
install(CODE "
  set(VORKA_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/vorka-console.pc.in\" \"${PROJECT_BINARY_DIR}/pc-install/vorka-console.pc\" @ONLY)
  file(INSTALL DESTINATION \"${VORKA_PC_DESTINATION}\" TYPE FILE FILES \"${PROJECT_BINARY_DIR}/pc-install/vorka-console.pc\")
" COMPONENT development)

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

# The guides of docs/, compressed as Debian compresses documentation, each in the documentation
# folder of the package whose users it is for.
# vorka_guides(<component> <folder> <guide>...)
function(vorka_guides component destination)
  foreach(guide IN LISTS ARGN)
    set(text "${PROJECT_BINARY_DIR}/docs/${guide}.md")
    if(NOT TARGET vorka_guide_${guide})
      add_custom_command(OUTPUT "${text}.gz"
        COMMAND "${CMAKE_COMMAND}" -E copy "${PROJECT_SOURCE_DIR}/docs/${guide}.md" "${text}"
        COMMAND gzip -9 -n -f "${text}"
        DEPENDS "${PROJECT_SOURCE_DIR}/docs/${guide}.md"
        COMMENT "Compressing the guide ${guide}.md")
      add_custom_target(vorka_guide_${guide} ALL DEPENDS "${text}.gz")
    endif()
    install(FILES "${text}.gz" DESTINATION "${destination}" COMPONENT ${component})
  endforeach()
endfunction()

vorka_man_page(vorka-console 3 development)
vorka_guides(development "${VORKA_DEV_DOC_DIR}" library keyboard development fuzzing)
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
  vorka_guides(programs "${VORKA_PROGRAMS_DOC_DIR}" converter-safety migrating-a-site vorka-records keyboard benchmarks)
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" DESTINATION "${VORKA_PROGRAMS_DOC_DIR}"
    COMPONENT programs)
  # Where bash-completion looks for a command's completion when it is first completed.
  install(FILES "${PROJECT_SOURCE_DIR}/records/vorka-records.bash"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions" RENAME vorka-records
    COMPONENT programs)
endif()
