# Makes the two forms of the program's help from app/help.txt: a C++ header
# holding the text that --help prints, and the manual page installed beside
# the binary. Section headings are lines in capitals at the start of a line;
# the rest is kept as written (no filling). The text is handled as one
# string, never as a CMake list: brackets and semicolons in it stay as they
# are.
function(lumara_help_text source header manpage version)
  file(READ ${source} text)
  set(LUMARA_HELP_TEXT "${text}")
  set(LUMARA_VERSION_TEXT "${version}")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/help_text.h.in ${header} @ONLY)

  set(page "\n${text}")
  string(REPLACE "\\" "\\e" page "${page}")
  string(REGEX REPLACE "\n    " "\n" page "${page}")
  # A line that starts with a dot or an apostrophe would be a request.
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" page "${page}")
  string(REGEX REPLACE "\n([A-Z][A-Z ]*)\n" "\n.SH \\1\n.nf\n" page "${page}")
  string(REGEX REPLACE "^\n" "" page "${page}")
  file(WRITE ${manpage} ".TH LUMARA 1 \"\" \"lumara ${version}\" \"User Commands\"\n${page}")
endfunction()
