# SPDX-License-Identifier: MIT
# When the sources are from: the time that every package made of them
# carries, as SOURCE_DATE_EPOCH. It is the time of the last commit, unless
# the environment sets it, or, in an unpacked source package, the time its
# file keeps.
#
# cmake/reproducible-packages.cmake includes this file for cpack. On its own,
#   cmake -D SOURCE_DIR=FOLDER [-D GIT=PATH] -P cmake/source-date-epoch.cmake
# prints the time that the packages of the sources in FOLDER would have, and
# builds nothing.

# source_date_epoch(SOURCE GIT OUT): the time of the sources in the folder
# SOURCE, read with the git program GIT (none if empty), into OUT.
function(source_date_epoch source git out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${out} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
    return()
  endif()
  set(epoch "")
  set(epoch_file ${source}/SOURCE_DATE_EPOCH)
  set(top "")
  if(git)
    # Only a checkout of this project: not a source package unpacked into
    # some other checkout.
    execute_process(COMMAND ${git} rev-parse --show-toplevel WORKING_DIRECTORY ${source}
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  file(REAL_PATH ${source} source)
  if(top AND EXISTS ${top})
    file(REAL_PATH ${top} top)
  endif()
  if(top STREQUAL source)
    execute_process(COMMAND ${git} log -1 --format=%ct WORKING_DIRECTORY ${source}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  elseif(EXISTS ${epoch_file})
    file(STRINGS ${epoch_file} epoch REGEX "^[0-9]+$" LIMIT_COUNT 1)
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
