# vorka_warnings: linked PRIVATE into every target of the project.
add_library(vorka_warnings INTERFACE)
target_compile_options(vorka_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                -Wold-style-cast -Wcast-align -Woverloaded-virtual)
if(VORKA_WERROR)
  target_compile_options(vorka_warnings INTERFACE -Werror)
endif()
