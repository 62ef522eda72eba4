# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files before it packs them: strips the
# programs, shared objects and static libraries as Debian's own packages are stripped (no
# debug information, no .comment or .note sections, deterministic archives).
find_program(VORKA_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 8 HEX)
  if(magic MATCHES "^7f454c46")        # ELF: a program or a shared object
    set(how --strip-unneeded --remove-section=.comment --remove-section=.note)
  elseif(magic STREQUAL "213c617263683e0a")  # "!<arch>\n": a static library
    set(how --strip-debug --remove-section=.comment --remove-section=.note --enable-deterministic-archives)
  else()
    continue()
  endif()
  execute_process(COMMAND "${VORKA_STRIP}" ${how} "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed on ${file}")
  endif()
endforeach()
