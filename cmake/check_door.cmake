# Checks that no source but the transactional game directory's own stages,
# commits or recovers a game directory: every program that changes the game
# goes through the one door (platform/store/door.hpp).
#   cmake -DROOT=<source dir> -P check_door.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed platform/store/door.cpp platform/store/game_dir.hpp platform/store/game_dir.cpp platform/store/game_dir_commit.cpp
            platform/store/commit.hpp platform/store/commit.cpp platform/store/dry_run.cpp)
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/core/*.[ch]pp ${ROOT}/driver/*.[ch]pp ${ROOT}/colour/*.[ch]pp
     ${ROOT}/viewer/*.[ch]pp ${ROOT}/roster/*.[ch]pp ${ROOT}/platform/*.[ch]pp ${ROOT}/programs/*.[ch]pp
     ${ROOT}/behaviours/*.[ch]pp ${ROOT}/tools/*.[ch]pp)
set(failed "")
foreach(source IN LISTS sources)
  if(source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "Writes::Staged|\\.commit\\(\\)|executeCommit\\(|applyDirectly\\(|recoverInterruptedCommit\\(|\\.recover\\(")
      string(APPEND failed "${source}:${n}: writes the game past the door: ${line}\n")
    endif()
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
