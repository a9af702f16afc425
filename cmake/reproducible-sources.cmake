# SPDX-License-Identifier: MIT
# The source package written again (cmake/reproducible-packages.cmake
# includes this file once cpack has packed, with staging, package, epoch and
# fix_modes() set), by tar.
get_filename_component(parent ${staging} DIRECTORY)
get_filename_component(name ${staging} NAME)

# Where git has a commit of the project's folder, the package holds the
# folder as the last commit has it, as `git archive` writes it: not a change
# made since, nor a file that was never added (a developer's notes, a cache
# that a test or an editor left). Where it has none (a source package
# unpacked), nothing says which files are the project's, and the package
# holds the folder as it is, as cpack staged it, but for the builds, .git,
# .cache and __pycache__ (cmake/packaging.cmake).
file(REAL_PATH ${CPACK_PROJECT_SOURCE_DIR} source)
source_repository(${source} "${CPACK_GIT_EXECUTABLE}" git top)
if(top)
  # HEAD:./ is the folder's tree in the last commit, from the folder itself.
  execute_process(COMMAND ${git} rev-parse --verify --quiet HEAD:./ WORKING_DIRECTORY ${source}
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE uncommitted)
endif()
if(top AND NOT uncommitted)
  execute_process(COMMAND ${git} status --short --untracked-files=all -- . WORKING_DIRECTORY ${source}
                  OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(changes)
    message(STATUS "The source package holds the last commit, not these changes:\n${changes}")
  endif()
  # Run in the folder, git archive packs the folder alone; its text as
  # committed, whatever line ends this user's git configuration asks for.
  file(REMOVE_RECURSE ${staging})
  file(MAKE_DIRECTORY ${staging})
  execute_process(COMMAND ${git} -c core.autocrlf=false -c core.eol=lf archive --format=tar HEAD
                  COMMAND tar -x --no-same-owner --touch -C ${staging}
                  WORKING_DIRECTORY ${source} COMMAND_ERROR_IS_FATAL ANY)
endif()

# The package keeps its time for a build that has no git.
file(WRITE ${staging}/SOURCE_DATE_EPOCH "${epoch}\n")
# The modes by fix_modes(), not by tar's --mode, which would turn each
# symbolic link into lrwxr-xr-x, where git has lrwxrwxrwx.
fix_modes(${staging})
execute_process(COMMAND tar --create --format=gnu --sort=name --owner=root:0 --group=root:0
                            --mtime=@${epoch} ${name}
                COMMAND gzip -9n
                WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package}
                COMMAND_ERROR_IS_FATAL ANY)
