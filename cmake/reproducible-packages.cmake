# SPDX-License-Identifier: MIT
# What cpack runs so that every build of one commit makes the same packages,
# byte for byte, wherever it is built, on whatever filesystem, under whatever
# umask and user. cmake/packaging.cmake names this file twice: as
# CPACK_PROJECT_CONFIG_FILE, which cpack reads before it installs what it
# packs, and in CPACK_POST_BUILD_SCRIPTS, which it runs once it has packed.

# SOURCE_DATE_EPOCH is the time of the last commit, unless the environment
# sets it, or, in an unpacked source package, the time its file keeps.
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
  return() # Before installing: the time is all that is needed, as strip
           # writes it into the header of each .exe.
endif()

# Once packed: CPack leaves some of each archive to the build machine. It
# lists a .zip's or a tarball's entries in the order the filesystem reads its
# folders, gives them the builder's user and umask, and adds up the sizes
# the filesystem gives its folders for the .deb's Installed-Size. So each
# archive is written again here from what cpack staged, with its entries in
# the order of their names, owned by root, each readable by all and writable
# by its owner alone, executable where its owner may execute it, and dated
# SOURCE_DATE_EPOCH.
set(epoch $ENV{SOURCE_DATE_EPOCH})
set(staging ${CPACK_TEMPORARY_DIRECTORY})
get_filename_component(parent ${staging} DIRECTORY)
get_filename_component(name ${staging} NAME)
list(GET CPACK_PACKAGE_FILES 0 package)
set(tar_pinned --create --format=gnu --sort=name --owner=root:0 --group=root:0 --mtime=@${epoch}
               --mode=u=rwX,go=rX)

# text, padded with spaces to width.
function(pad text width out)
  string(LENGTH "${text}" length)
  math(EXPR spaces "${width} - ${length}")
  string(REPEAT " " ${spaces} padding)
  set(${out} "${text}${padding}" PARENT_SCOPE)
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  # The package's files all lie in folders (usr/) at the top of the staging
  # folder, beside CPack's own: control, md5sums and its archives.
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${staging} ${staging}/*)
  set(folders)
  # Installed-Size as dpkg-gencontrol reckons it, in KiB: each file its size
  # rounded up, a symbolic link the length of its target, each folder 1, the
  # root folder too.
  set(kib 1)
  foreach(top ${tops})
    if(NOT IS_DIRECTORY ${staging}/${top})
      continue()
    endif()
    list(APPEND folders ./${top})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true ${staging}/${top}/*)
    foreach(entry ${staging}/${top} ${entries})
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

  # The package has no maintainer scripts: its control files are these two.
  execute_process(COMMAND tar ${tar_pinned} ./control ./md5sums COMMAND gzip -9n
                  WORKING_DIRECTORY ${staging} OUTPUT_FILE ${staging}/control.tar.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND tar ${tar_pinned} ${folders} COMMAND gzip -9n
                  WORKING_DIRECTORY ${staging} OUTPUT_FILE ${staging}/data.tar.gz
                  COMMAND_ERROR_IS_FATAL ANY)

  # The ar archive as dpkg-deb writes it: each member's header gives its
  # name, time, owner 0, mode 644 and size, and an odd-sized member is padded
  # to an even length.
  file(WRITE ${staging}/ar-magic "!<arch>\n")
  file(WRITE ${staging}/ar-padding "\n")
  set(parts ${staging}/ar-magic)
  foreach(member debian-binary control.tar.gz data.tar.gz)
    file(SIZE ${staging}/${member} size)
    pad(${member} 16 name_field)
    pad(${epoch} 12 time_field)
    pad(${size} 10 size_field)
    file(WRITE ${staging}/ar-${member} "${name_field}${time_field}0     0     100644  ${size_field}`\n")
    list(APPEND parts ${staging}/ar-${member} ${staging}/${member})
    math(EXPR odd "${size} % 2")
    if(odd)
      list(APPEND parts ${staging}/ar-padding)
    endif()
  endforeach()
  execute_process(COMMAND ${CPACK_CMAKE_COMMAND} -E cat ${parts} OUTPUT_FILE ${package}
                  COMMAND_ERROR_IS_FATAL ANY)

elseif(CPACK_GENERATOR STREQUAL "TGZ" AND CPACK_INSTALLED_DIRECTORIES)
  # The source package (only its configuration installs folders) keeps its
  # time for a build that has no git.
  file(WRITE ${staging}/SOURCE_DATE_EPOCH "${epoch}\n")
  execute_process(COMMAND tar ${tar_pinned} ${name} COMMAND gzip -9n
                  WORKING_DIRECTORY ${parent} OUTPUT_FILE ${package}
                  COMMAND_ERROR_IS_FATAL ANY)

elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # By Python's zipfile, as no tool that every system has writes a .zip. It
  # gives no owner; the time is UTC's.
  if(NOT CPACK_PYTHON_EXECUTABLE)
    message(FATAL_ERROR "python3 writes the .zip in a fixed order: apt-get install python3")
  endif()
  execute_process(COMMAND ${CPACK_PYTHON_EXECUTABLE} -c [[
import pathlib, stat, sys, time, zipfile
package, parent, top, epoch = sys.argv[1:]
when = time.gmtime(int(epoch))[:6]
with zipfile.ZipFile(package, "w") as archive:
    for path in sorted(pathlib.Path(parent, top).rglob("*")):
        if path.is_file():
            entry = zipfile.ZipInfo(path.relative_to(parent).as_posix(), when)
            entry.create_system = 3  # Unix, whose mode follows
            mode = 0o755 if path.stat().st_mode & stat.S_IXUSR else 0o644
            entry.external_attr = (stat.S_IFREG | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, path.read_bytes())
]] ${package} ${parent} ${name} ${epoch} COMMAND_ERROR_IS_FATAL ANY)
endif()
