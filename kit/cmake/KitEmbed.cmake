# kit_embed_files(<target> NAME <accessor> DIR <folder>)
# Compiles every file under <folder> into <target>. The generated source
# defines `const kit::EmbeddedFiles& <accessor>()` (declare it with
# KIT_DECLARE_EMBEDDED_FILES); paths are relative to <folder> with "/".
# Files are regenerated when they change; a new file is picked up on the next
# configure (the glob re-checks at build time).
function(kit_embed_files target)
  cmake_parse_arguments(ARG "" "NAME;DIR" "" ${ARGN})
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_files.cmake)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${ARG_DIR}/*")
  # A resource folder may carry its own build file and notes.
  list(FILTER files EXCLUDE REGEX "/(CMakeLists\\.txt|README\\.md)$")
  list(SORT files)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_embedded.cpp)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_embedded.txt)
  string(REPLACE ";" "\n" file_lines "${files}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${file_lines}\n")
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${ARG_DIR} -DLIST=${list_file} -DOUT=${out}
            -DNAME=${ARG_NAME} -P ${script}
    DEPENDS ${files} ${list_file} ${script}
    COMMENT "Embedding ${ARG_DIR} as ${ARG_NAME}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
