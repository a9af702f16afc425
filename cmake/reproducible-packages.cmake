# SPDX-License-Identifier: MIT
# What cpack runs so that every build of one commit makes the same packages,
# byte for byte, wherever it is built, on whatever filesystem, under whatever
# umask and user. cmake/packaging.cmake names this file twice: as
# CPACK_PROJECT_CONFIG_FILE, which cpack reads before it installs what it
# packs, and in CPACK_POST_BUILD_SCRIPTS, which it runs once it has packed.

# Before installing: the time is all that is needed, as strip writes it into
# the header of each .exe (cmake/source-date-epoch.cmake says which it is).
include(${CMAKE_CURRENT_LIST_DIR}/source-date-epoch.cmake)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  source_date_epoch(${CPACK_PROJECT_SOURCE_DIR} "${CPACK_GIT_EXECUTABLE}" epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
# And the tools without which a .deb would be wrong or not made: without
# dpkg-shlibdeps (dpkg-dev), CPack leaves out the Depends field, and says
# nothing. Each is PROGRAM=PACKAGE.
if(NOT DEFINED CPACK_PACKAGE_FILES AND CPACK_GENERATOR STREQUAL "DEB")
  set(missing)
  foreach(tool dpkg-deb=dpkg dpkg-shlibdeps=dpkg-dev file=file)
    string(REPLACE "=" ";" tool ${tool})
    list(GET tool 0 program)
    find_program(found_${program} ${program} NO_CACHE NO_CMAKE_SYSTEM_PATH)
    if(NOT found_${program})
      list(GET tool 1 package)
      list(APPEND missing ${package})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing " " missing)
    message(FATAL_ERROR "A .deb needs what these packages bring, and they are not installed: "
                        "${missing}. As root, run:  apt-get install ${missing}")
  endif()
endif()
if(NOT DEFINED CPACK_PACKAGE_FILES)
  return()
endif()

# Once packed: CPack leaves some of each archive to the build machine. It
# lists a .zip's or a tarball's entries in the order the filesystem reads its
# folders, gives them the builder's user and umask, and adds up the sizes
# the filesystem gives its folders for the .deb's Installed-Size. So each
# package is made again, by a file of its own, from what cpack staged, with
# its entries in the order of their names, owned by root, each readable by
# all and writable by its owner alone, executable where its owner may
# execute it, and dated SOURCE_DATE_EPOCH.
set(epoch $ENV{SOURCE_DATE_EPOCH})
set(staging ${CPACK_TEMPORARY_DIRECTORY})
list(GET CPACK_PACKAGE_FILES 0 package)

# fix_modes(FOLDER): every entry below FOLDER readable by all and writable by
# its owner alone, executable where its owner may execute it; a symbolic
# link keeps its own mode, lrwxrwxrwx, as chmod leaves it.
function(fix_modes folder)
  execute_process(COMMAND chmod -R u=rwX,go=rX ${folder} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# fix_times(FOLDER): every entry below FOLDER, a symbolic link itself and not
# what it points to, dated SOURCE_DATE_EPOCH, for an archiver that takes
# each time as it finds it.
function(fix_times folder)
  execute_process(COMMAND find ${folder} -exec touch --no-dereference --date=@${epoch} {} +
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  include(${CMAKE_CURRENT_LIST_DIR}/reproducible-deb.cmake)
elseif(CPACK_GENERATOR STREQUAL "TGZ" AND CPACK_INSTALLED_DIRECTORIES)
  # The source package: only its configuration installs folders.
  include(${CMAKE_CURRENT_LIST_DIR}/reproducible-sources.cmake)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # zip (Info-ZIP) writes the .zip again from the files alone (-D: no
  # folder entries; -X: no owner and no Unix times beside each entry), in
  # the order of their names, each dated as UTC reads SOURCE_DATE_EPOCH,
  # with the modes fix_modes() gives them.
  find_program(zip zip NO_CACHE)
  if(NOT zip)
    message(FATAL_ERROR "zip writes the .zip in a fixed order, and it is not installed. "
                        "As root, run:  apt-get install zip")
  endif()
  get_filename_component(parent ${staging} DIRECTORY)
  get_filename_component(name ${staging} NAME)
  fix_modes(${staging})
  fix_times(${staging})
  file(REMOVE ${package})
  set(ENV{TZ} UTC0)
  set(ENV{LC_ALL} C)
  execute_process(COMMAND find ${name} -type f COMMAND sort COMMAND ${zip} -X -D -q -@ ${package}
                  WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
endif()
