# Writes the desktop entry at install time, when the prefix is known.
# In: FH_DESKTOP_IN (the template), FH_DESKTOP_OUT (the entry to write),
# FH_LAUNCHER_PATH (the launcher's installed path).

# The Exec key's quoting: a path with a reserved character is written in
# double quotes, inside which " ` $ \ take a backslash; the key's value is
# then a string, whose backslashes double; a literal % is written %%.
set(exec "${FH_LAUNCHER_PATH}")
string(REGEX MATCH "[] \t\n\"'\\\\><~|&;$*?#()`[]" reserved "${exec}")
if(reserved)
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
set(FH_LAUNCHER "${exec}")

message(STATUS "Installing: ${FH_DESKTOP_OUT}")
configure_file("${FH_DESKTOP_IN}" "${FH_DESKTOP_OUT}" @ONLY)
