# Writes the copy of a document that is installed: its links made to point
# where the files lie once installed, all in share/doc/qivvarn (the README
# beside the guide, the licence as the copyright file, the manual pages
# named rather than linked).
#   cmake -DIN=README.md -DOUT=build/doc/installed/README.md -P tools/installed_doc.cmake
file(READ "${IN}" text)
string(REPLACE "](doc/" "](" text "${text}")
string(REPLACE "](../README.md" "](README.md" text "${text}")
string(REPLACE "](LICENSE)" "](copyright)" text "${text}")
string(REGEX REPLACE "\\[([a-z-]+\\([0-9]\\))\\]\\(\\.\\./man/[a-z-]+\\.[0-9]\\)" "\\1" text "${text}")
file(WRITE "${OUT}" "${text}")
