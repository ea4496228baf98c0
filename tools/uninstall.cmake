# Removes what `cmake --install` put in place, as listed in the build tree's
# install_manifest.txt, and then the directories the install made (as
# install_made_dirs.txt beside it notes them) once they are empty; a
# directory that was there before stays, empty or not.
#   cmake -DMANIFEST=build/install_manifest.txt -P tools/uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is not there (run cmake --install first)")
endif()
file(STRINGS "${MANIFEST}" installed)
# cpack writes the same manifest with the package's paths (/usr/...): only
# what lies beneath the prefix of the last cmake --install is removed, and
# nothing at all when the manifest names anything else.
get_filename_component(build "${MANIFEST}" DIRECTORY)
if(NOT EXISTS "${build}/install_prefix.txt")
  message(FATAL_ERROR "Nothing to uninstall: no cmake --install into a prefix was made from ${build}")
endif()
file(READ "${build}/install_prefix.txt" prefix)
foreach(path IN LISTS installed)
  string(FIND "${path}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "Nothing was removed: ${MANIFEST} names ${path}, outside ${prefix} where cmake --install "
                        "last put the programs (a package was built since). Run cmake --install ${build} "
                        "--prefix ${prefix} again, then the uninstall")
  endif()
endforeach()
set(folders "")
foreach(path IN LISTS installed)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)

set(noted "")
if(EXISTS "${build}/install_made_dirs.txt")
  file(STRINGS "${build}/install_made_dirs.txt" noted)
endif()
# A noted directory is one of this install's when a file it installed lies
# beneath it (a package built in the tree notes its staging directories too).
set(made "")
foreach(dir IN LISTS noted)
  foreach(folder IN LISTS folders)
    string(FIND "${folder}/" "${dir}/" at)
    if(at EQUAL 0)
      list(APPEND made "${dir}")
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES made)
list(SORT made ORDER DESCENDING)  # a directory before the one that holds it
set(left "")
foreach(dir IN LISTS made)
  file(GLOB inside LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT inside)
    message(STATUS "Removing the directory ${dir}")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
foreach(dir IN LISTS noted)
  if(IS_DIRECTORY "${dir}")
    string(APPEND left "${dir}\n")
  endif()
endforeach()
file(WRITE "${build}/install_made_dirs.txt" "${left}")
