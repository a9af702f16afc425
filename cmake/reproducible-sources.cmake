# SPDX-License-Identifier: MIT
# The source package written again from what cpack staged
# (cmake/reproducible-packages.cmake includes this file once cpack has packed,
# with staging, package, epoch and tar_pinned set).
get_filename_component(parent ${staging} DIRECTORY)
get_filename_component(name ${staging} NAME)

# Where git tracks the project's folder, the package holds what it tracks
# there, and no file that was never added to it: a developer's notes, a
# cache that a test or an editor left, whatever .gitignore says of them.
# Where it does not (a source package unpacked), nothing says which files
# are the project's, and the package holds the folder as it is, but for the
# builds, .git, .cache and __pycache__ (cmake/packaging.cmake).
file(REAL_PATH ${CPACK_PROJECT_SOURCE_DIR} source)
source_repository(${source} "${CPACK_GIT_EXECUTABLE}" git top)
set(tracked)
if(top)
  # One name a line, as it is (but for a name with a line end, a tab, a quote
  # or a backslash in it, which git quotes, and which stays out).
  execute_process(COMMAND ${git} -c core.quotePath=false ls-files WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE tracked COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" tracked "${tracked}")
  string(REPLACE "\n" ";" tracked "${tracked}")
endif()
if(tracked)
  file(GLOB_RECURSE untracked LIST_DIRECTORIES false RELATIVE ${staging} ${staging}/*)
  list(REMOVE_ITEM untracked ${tracked})
  if(untracked)
    list(JOIN untracked ", " names)
    message(STATUS "Left out of the source package, as git does not track them: ${names}")
    list(TRANSFORM untracked PREPEND ${staging}/)
    file(REMOVE ${untracked})
    # And the folders that held nothing else, the deepest first.
    file(GLOB_RECURSE folders LIST_DIRECTORIES true ${staging}/*)
    list(SORT folders ORDER DESCENDING)
    foreach(folder ${folders})
      file(GLOB left ${folder}/*)
      if(IS_DIRECTORY ${folder} AND NOT IS_SYMLINK ${folder} AND NOT left)
        file(REMOVE_RECURSE ${folder})
      endif()
    endforeach()
  endif()
endif()

# The package keeps its time for a build that has no git.
file(WRITE ${staging}/SOURCE_DATE_EPOCH "${epoch}\n")
execute_process(COMMAND tar ${tar_pinned} ${name} COMMAND gzip -9n
                WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package}
                COMMAND_ERROR_IS_FATAL ANY)
