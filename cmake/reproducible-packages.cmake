# SPDX-License-Identifier: MIT
# What cpack runs so that every build of one commit makes the same packages,
# byte for byte, wherever it is built, on whatever filesystem, under whatever
# umask and user. cmake/packaging.cmake hands this file to cpack twice: as
# CPACK_PROJECT_CONFIG_FILE, before it packs, and as a CPACK_POST_BUILD_SCRIPTS
# script, after.

# Every time in a package is SOURCE_DATE_EPOCH, which cpack itself honours:
# the time of the last commit, unless the environment sets it, or, in an
# unpacked source package, the time that its file SOURCE_DATE_EPOCH keeps.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch_file ${CPACK_PROJECT_SOURCE_DIR}/SOURCE_DATE_EPOCH)
  set(top "")
  if(CPACK_GIT_EXECUTABLE)
    # Only a checkout of this project: not a source package unpacked into
    # some other checkout.
    execute_process(COMMAND ${CPACK_GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${CPACK_PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  file(REAL_PATH ${CPACK_PROJECT_SOURCE_DIR} source)
  if(top AND EXISTS ${top})
    file(REAL_PATH ${top} top)
  endif()
  if(top STREQUAL source)
    execute_process(COMMAND ${CPACK_GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CPACK_PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  elseif(EXISTS ${epoch_file})
    file(STRINGS ${epoch_file} epoch REGEX "^[0-9]+$" LIMIT_COUNT 1)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP epoch "%s" UTC)
    message(WARNING "Neither a commit nor a file SOURCE_DATE_EPOCH says when these sources are "
                    "from: the package has today's time, and the next one will differ.")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

if(NOT DEFINED CPACK_PACKAGE_FILES)
  return() # Before packing: nothing more to do.
endif()

# After packing, the archives in which cpack leaves something to the build
# machine are written again: the source package and the .zip list their
# entries in the order the filesystem reads its folders and carry the
# builder's user and umask; the .deb's Installed-Size adds up the sizes that
# the filesystem gives its folders, and its ar members carry the umask.
set(epoch $ENV{SOURCE_DATE_EPOCH})
set(staging ${CPACK_TEMPORARY_DIRECTORY})
list(GET CPACK_PACKAGE_FILES 0 package)
# Owned by root, each entry readable by all and writable by its owner alone,
# executable where its owner may execute it, and in the order of its name.
set(tar_pinned --format=gnu --sort=name --owner=root:0 --group=root:0 --mtime=@${epoch})

# text, padded with spaces to width.
function(pad text width out)
  string(LENGTH "${text}" length)
  math(EXPR spaces "${width} - ${length}")
  string(REPEAT " " ${spaces} padding)
  set(${out} "${text}${padding}" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  # Installed-Size as dpkg-gencontrol reckons it, in KiB: each file its size
  # rounded up, each folder 1, the root folder too. CPack's own files lie at
  # the top of the staging folder, the package's all in folders below it.
  set(kib 1)
  file(GLOB tops LIST_DIRECTORIES true ${staging}/*)
  foreach(top ${tops})
    if(NOT IS_DIRECTORY ${top})
      continue()
    endif()
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${top}/*)
    foreach(entry ${top} ${entries})
      if(IS_SYMLINK ${entry})
        file(READ_SYMLINK ${entry} target)
        string(LENGTH "${target}" size)
      elseif(IS_DIRECTORY ${entry})
        set(size 1)
      else()
        file(SIZE ${entry} size)
      endif()
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endforeach()
  endforeach()
  file(READ ${staging}/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE ${staging}/control "${control}")
  execute_process(COMMAND tar --create ${tar_pinned} --mode=0644 ./control ./md5sums
                  COMMAND gzip -9n
                  WORKING_DIRECTORY ${staging} OUTPUT_FILE ${staging}/control.tar.gz
                  COMMAND_ERROR_IS_FATAL ANY)

  # The ar archive as dpkg-deb writes it: each member's header gives its
  # name, time, owner 0, mode 644 and size, and an odd-sized member is padded
  # to an even length.
  file(WRITE ${staging}/ar-magic "!<arch>\n")
  file(WRITE ${staging}/ar-padding "\n")
  set(parts ${staging}/ar-magic)
  foreach(member debian-binary control.tar.gz data.tar.gz)
    file(SIZE ${staging}/${member} size)
    pad(${member} 16 name)
    pad(${epoch} 12 time)
    pad(${size} 10 size_field)
    file(WRITE ${staging}/ar-${member} "${name}${time}0     0     100644  ${size_field}`\n")
    list(APPEND parts ${staging}/ar-${member} ${staging}/${member})
    math(EXPR odd "${size} % 2")
    if(odd)
      list(APPEND parts ${staging}/ar-padding)
    endif()
  endforeach()
  execute_process(COMMAND ${CPACK_CMAKE_COMMAND} -E cat ${parts} OUTPUT_FILE ${package}
                  COMMAND_ERROR_IS_FATAL ANY)

elseif(CPACK_GENERATOR STREQUAL "TGZ" AND CPACK_INSTALLED_DIRECTORIES)
  # The source package (only its configuration installs directories) keeps
  # its time for a build that has no git.
  file(WRITE ${staging}/SOURCE_DATE_EPOCH "${epoch}\n")
  get_filename_component(parent ${staging} DIRECTORY)
  get_filename_component(name ${staging} NAME)
  execute_process(COMMAND tar --create ${tar_pinned} --mode=u=rwX,go=rX ${name}
                  COMMAND gzip -9n
                  WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package}
                  COMMAND_ERROR_IS_FATAL ANY)

elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # Python's zipfile, as no tool that every system has writes a .zip: the
  # entries in the order of their names, with no owner, and each mode 644,
  # or 755 where the owner may execute.
  if(NOT CPACK_PYTHON_EXECUTABLE)
    message(FATAL_ERROR "python3 writes the .zip in a fixed order: apt-get install python3")
  endif()
  get_filename_component(parent ${staging} DIRECTORY)
  get_filename_component(name ${staging} NAME)
  execute_process(COMMAND ${CPACK_PYTHON_EXECUTABLE} -c [[
import os, pathlib, stat, sys, time, zipfile
package, parent, top, epoch = sys.argv[1:]
when = time.gmtime(int(epoch))[:6]
with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
    for path in sorted(pathlib.Path(parent, top).rglob("*")):
        if path.is_file():
            entry = zipfile.ZipInfo(path.relative_to(parent).as_posix(), when)
            entry.create_system = 3  # Unix, for the mode below
            executable = path.stat().st_mode & stat.S_IXUSR
            entry.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, path.read_bytes())
]] ${package} ${parent} ${name} ${epoch} COMMAND_ERROR_IS_FATAL ANY)
endif()
