# SPDX-License-Identifier: MIT
# The .deb written again from what cpack staged (cmake/reproducible-packages.cmake
# includes this file once cpack has packed, with staging, package, epoch and
# tar_pinned set): its Installed-Size, its two tarballs and the ar archive
# around them.

# text, padded with spaces to width.
function(pad text width out)
  string(LENGTH "${text}" length)
  math(EXPR spaces "${width} - ${length}")
  string(REPEAT " " ${spaces} padding)
  set(${out} "${text}${padding}" PARENT_SCOPE)
endfunction()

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
