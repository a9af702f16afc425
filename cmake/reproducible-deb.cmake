# SPDX-License-Identifier: MIT
# The .deb made again by dpkg-deb from what cpack staged
# (cmake/reproducible-packages.cmake includes this file once cpack has packed,
# with staging, package, epoch, fix_modes() and fix_times() set): CPack's own
# takes the Installed-Size from the filesystem, and the archives' owners and
# modes from the builder.

# The package's files all lie in folders (usr/) at the top of the staging
# folder, beside CPack's own: control, md5sums and its archives.
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${staging} ${staging}/*)
# Installed-Size as dpkg-gencontrol reckons it, in KiB: each file its size
# rounded up, a symbolic link the length of its target, each folder 1, the
# root folder too.
set(kib 1)
foreach(top ${tops})
  if(NOT IS_DIRECTORY ${staging}/${top})
    continue()
  endif()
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

# dpkg-deb builds from a tree whose DEBIAN folder holds the control files;
# the package has no maintainer scripts, so they are these two.
file(READ ${staging}/control control)
string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
file(WRITE ${staging}/DEBIAN/control "${control}")
file(RENAME ${staging}/md5sums ${staging}/DEBIAN/md5sums)
file(REMOVE ${staging}/control ${staging}/debian-binary ${staging}/control.tar.gz
     ${staging}/data.tar.gz)
# dpkg-deb gives every file to root, but takes each mode as it is, and each
# time as it is where it is older than SOURCE_DATE_EPOCH.
fix_modes(${staging})
fix_times(${staging})
execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${staging} ${package}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
