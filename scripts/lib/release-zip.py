#!/usr/bin/env python3
"""Packs a folder into a zip that is the same bytes wherever and whenever it
is made: members in sorted order of their paths, each with the time of
SOURCE_DATE_EPOCH, the same attributes, no folder entries and no extra fields.

    release-zip.py FOLDER OUTPUT.zip TOP

Every member lies below TOP/ in the zip (TOP/Install.exe, ...), so that
unpacking gives one folder."""
import os
import stat
import sys
import time
import zipfile

# The earliest time a zip member can carry (MS-DOS dates start in 1980).
ZIP_EPOCH = 315532800


def member_time():
    """SOURCE_DATE_EPOCH as a zip date (UTC, even seconds); the release script
    always sets it, from the commit."""
    text = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not text.isdigit():
        raise SystemExit("release-zip.py: SOURCE_DATE_EPOCH is not set to a number of seconds")
    return time.gmtime(max(int(text), ZIP_EPOCH))[:6]


def files_below(folder):
    found = []
    for root, folders, names in os.walk(folder):
        folders.sort()
        for name in names:
            path = os.path.join(root, name)
            mode = os.lstat(path).st_mode
            if not stat.S_ISREG(mode):
                raise SystemExit("release-zip.py: %s is not a regular file" % path)
            found.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    return sorted(found)


def main(arguments):
    if len(arguments) != 3:
        raise SystemExit(__doc__)
    folder, output, top = arguments
    date_time = member_time()
    with zipfile.ZipFile(output + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for relative in files_below(folder):
            member = zipfile.ZipInfo(top + "/" + relative, date_time)
            member.create_system = 3
            member.external_attr = (stat.S_IFREG | 0o644) << 16
            member.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(folder, relative), "rb") as source:
                archive.writestr(member, source.read(), compresslevel=9)
    os.replace(output + ".part", output)


if __name__ == "__main__":
    main(sys.argv[1:])
