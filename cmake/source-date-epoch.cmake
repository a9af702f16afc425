# SPDX-License-Identifier: MIT
# When the sources are from: the time that every package made of them
# carries, as SOURCE_DATE_EPOCH. In this order:
# - SOURCE_DATE_EPOCH of the environment, where it is set;
# - the time of the last commit that touched the project's folder, wherever
#   that folder lies in a git work tree: at its top (a checkout of this
#   project), or below it (the sources committed in another project's
#   repository);
# - where git has no commit of the folder (a source package unpacked, into
#   some other checkout or not), the time the package keeps in its file
#   SOURCE_DATE_EPOCH;
# - today's, with a warning.
#
# cmake/reproducible-packages.cmake includes this file for cpack. On its own,
#   cmake -D SOURCE_DIR=FOLDER [-D GIT=PATH] -P cmake/source-date-epoch.cmake
# prints the time that the packages of the sources in FOLDER would have, and
# builds nothing.

# source_repository(SOURCE GIT OUT_COMMAND OUT_TOP): the command that reads
# the git repository whose work tree holds the folder SOURCE (a real path),
# the git program GIT and its options, into OUT_COMMAND, and the real path
# of that work tree's top into OUT_TOP; both empty where there is none.
function(source_repository source git out_command out_top)
  set(${out_command} "" PARENT_SCOPE)
  set(${out_top} "" PARENT_SCOPE)
  if(NOT git)
    return()
  endif()
  set(command ${git})
  execute_process(COMMAND ${command} rev-parse --show-toplevel WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed
                  ERROR_QUIET)
  if(failed)
    # Git refuses a repository that another user owns ("detected dubious
    # ownership", git 2.35.2 and later), lest that user's configuration of
    # it run commands as this one: root building a user's checkout, say.
    # This build runs the CMake code of these sources already, as this
    # user, so it trusts their owner: a repository of that same owner is
    # trusted too, for these git commands alone, by git -c
    # safe.directory=TOP (git 2.39 takes it on its command line, and
    # compares it with the real path of the work tree's top, the nearest
    # folder that holds a .git). That gives nobody more than the build gave
    # them already. A repository of anyone else, such as one in a shared
    # folder above an unpacked source package, stays refused, as it does
    # where stat cannot tell the owners.
    set(folder ${source})
    while(NOT EXISTS ${folder}/.git)
      get_filename_component(parent ${folder} DIRECTORY)
      if(parent STREQUAL folder)
        return()
      endif()
      set(folder ${parent})
    endwhile()
    set(owned ${source}/CMakeLists.txt ${folder} ${folder}/.git)
    if(NOT IS_DIRECTORY ${folder}/.git)
      # A worktree's or a submodule's file, that names its repository.
      file(STRINGS ${folder}/.git git_dir REGEX "^gitdir: " LIMIT_COUNT 1)
      string(REGEX REPLACE "^gitdir: " "" git_dir "${git_dir}")
      list(APPEND owned ${git_dir})
    endif()
    execute_process(COMMAND stat -c %u ${owned} WORKING_DIRECTORY ${folder}
                    OUTPUT_VARIABLE owners RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCHALL "[0-9]+" owners "${owners}")
    list(REMOVE_DUPLICATES owners)
    list(LENGTH owners count)
    if(failed OR NOT count EQUAL 1)
      return()
    endif()
    list(APPEND command -c safe.directory=${folder})
    execute_process(COMMAND ${command} rev-parse --show-toplevel WORKING_DIRECTORY ${source}
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed
                    ERROR_QUIET)
    if(failed)
      return()
    endif()
  endif()
  if(top AND EXISTS ${top})
    file(REAL_PATH ${top} top)
    set(${out_command} ${command} PARENT_SCOPE)
    set(${out_top} ${top} PARENT_SCOPE)
  endif()
endfunction()

# source_commit_time(SOURCE GIT OUT_TIME): the time of the last commit that
# touched the folder SOURCE, read with the git program GIT, into OUT_TIME;
# empty where git has none.
function(source_commit_time source git out_time)
  set(${out_time} "" PARENT_SCOPE)
  file(REAL_PATH ${source} source)
  source_repository(${source} "${git}" command top)
  if(top STREQUAL source)
    # A checkout of this project: its last commit, as before (with `-- .`
    # git would pass over a merge that took one side's files whole).
    set(limit)
  elseif(top)
    # The folder is below the top: the last commit that touched it, none
    # if it is not committed there (a source package unpacked into some
    # other checkout).
    set(limit -- .)
  else()
    return()
  endif()
  # A repository with no commit yet fails, as one with none of this folder.
  execute_process(COMMAND ${command} log -1 --format=%ct ${limit} WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(epoch MATCHES "^[0-9]+$")
    set(${out_time} ${epoch} PARENT_SCOPE)
  endif()
endfunction()

# source_date_epoch(SOURCE GIT OUT): the time of the sources in the folder
# SOURCE, read with the git program GIT (none if empty), into OUT.
function(source_date_epoch source git out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  source_commit_time(${source} "${git}" epoch)
  if(NOT epoch AND EXISTS ${source}/SOURCE_DATE_EPOCH)
    file(STRINGS ${source}/SOURCE_DATE_EPOCH epoch REGEX "^[0-9]+$" LIMIT_COUNT 1)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP epoch "%s" UTC)
    message(WARNING "Neither a commit nor a file SOURCE_DATE_EPOCH says when these sources are "
                    "from: the package has today's time, and the next one will differ.")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -D SOURCE_DIR=FOLDER [-D GIT=PATH] -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  if(NOT DEFINED GIT)
    find_program(GIT git)
  endif()
  source_date_epoch(${SOURCE_DIR} "${GIT}" epoch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${epoch})
endif()
