# Project-wide compiler settings and helpers for module libraries.

add_library(fh_warnings INTERFACE)
target_compile_options(fh_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers)

# The project's scripts and CI turn this on, so every warning fails their
# build; a plain configure leaves it off, so a packager's compiler that
# warns of something new still builds. A GCC false positive is silenced at
# its line with a comment, never here.
option(FH_WERROR "Fail the build on any compiler warning" OFF)
if(FH_WERROR)
  add_compile_options(-Werror)
endif()

if(FH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# fh_add_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per module; the module folder is its include root.
function(fh_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE fh_warnings ${ARG_PRIVATE_LIBS})
endfunction()
