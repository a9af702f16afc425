# SPDX-License-Identifier: MIT
"""Writes the Windows .zip again from what cpack staged, the same from every
build: its entries in the order of their names, each dated SOURCE_DATE_EPOCH
as UTC reads it, with no owner, and the mode 0755 where its owner may
execute the staged file, 0644 otherwise. cmake/reproducible-packages.cmake
runs it once cpack has packed, as no tool that every system has writes a
.zip so.

usage: reproducible-zip.py PACKAGE PARENT TOP EPOCH

PACKAGE is the .zip written; TOP, a folder of PARENT, is what it holds,
under the name TOP; EPOCH is SOURCE_DATE_EPOCH.
"""
import pathlib
import stat
import sys
import time
import zipfile


def main():
    if len(sys.argv) != 5:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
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


if __name__ == "__main__":
    main()
