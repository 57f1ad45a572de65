#!/usr/bin/env python3
"""Writes the payload manifest of a staged product tree: the size and SHA-256
of every file below the package's "Ventaro" folder, for Install.exe to carry
as a resource and to check the package against before it installs.

    payload-manifest.py VENTARO_FOLDER OUTPUT

The format (installer/PayloadManifest.h reads it), UTF-8, LF line ends:

    TavrinIP payload manifest 1
    file <sha256 hex> <size> <path relative to Ventaro, backslashes>
    oem <path>
    end <number of file and oem lines>

Entries are in tree order: sorted part by part, ignoring case. The OEM files
(nordecka.ini, oem_file_name.ini, at any depth) are listed by name only: a
distributor may change them after the build. Entries whose names begin with
"." are skipped, files and folders alike, as the installer's copy skips them;
"InstallTime.txt" at the top is skipped, because the install writes it.

A name the installer would refuse (a link, a ":" or other character Windows
does not allow, a device name, two names that differ only in case) stops the
build here, with a message and exit code 1, rather than making an installer
that refuses its own package. OUTPUT is rewritten only when its content
changes, so that an unchanged payload does not link Install.exe again."""
import hashlib
import os
import re
import sys

HEADER = "TavrinIP payload manifest 1"
OEM_NAMES = {"nordecka.ini", "oem_file_name.ini"}
INSTALL_TIME_NAME = "installtime.txt"
MAX_FILE_SIZE = 1 << 32
DEVICE_NAME = re.compile(r"^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$", re.IGNORECASE)
FORBIDDEN = re.compile(r'[<>:"/\\|?*\x00-\x1f]')


class ManifestError(Exception):
    pass


def check_name(name, where):
    if FORBIDDEN.search(name):
        raise ManifestError(f"{where}: a character Windows does not allow in names")
    if name.endswith((".", " ")):
        raise ManifestError(f"{where}: a name ending in '.' or a blank")
    if DEVICE_NAME.match(name):
        raise ManifestError(f"{where}: a device name")
    if len(name) > 255:
        raise ManifestError(f"{where}: a name longer than 255 characters")


def digest_of(path):
    sha = hashlib.sha256()
    with open(path, "rb") as source:
        for block in iter(lambda: source.read(1 << 20), b""):
            sha.update(block)
    return sha.hexdigest()


def collect(root):
    """(relative path with backslashes, full path) of every listed file."""
    found = []

    def walk(folder, parts):
        with os.scandir(folder) as entries:
            for entry in entries:
                if entry.name.startswith("."):
                    continue
                relative = parts + [entry.name]
                where = "\\".join(relative)
                if entry.is_symlink():
                    raise ManifestError(f"{where}: a link in the product tree")
                check_name(entry.name, where)
                if entry.is_dir(follow_symlinks=False):
                    walk(entry.path, relative)
                elif entry.is_file(follow_symlinks=False):
                    if not parts and entry.name.lower() == INSTALL_TIME_NAME:
                        continue
                    found.append((where, entry.path))
                else:
                    raise ManifestError(f"{where}: neither a file nor a folder")

    walk(root, [])
    return found


def manifest_text(root):
    # Tree order: part by part, ignoring case, as a folder lists on Windows
    # (a folder's files before "data2" when the folder is "data").
    entries = sorted(collect(root), key=lambda item: ([part.lower() for part in item[0].split("\\")],
                                                      item[0].encode("utf-8")))
    seen = {}
    lines = [HEADER]
    for relative, path in entries:
        folded = relative.lower()
        if folded in seen:
            raise ManifestError(f"{relative} and {seen[folded]}: one name on Windows")
        seen[folded] = relative
        if os.path.basename(path).lower() in OEM_NAMES:
            lines.append(f"oem {relative}")
            continue
        size = os.path.getsize(path)
        if size > MAX_FILE_SIZE:
            raise ManifestError(f"{relative}: larger than 4 GiB")
        lines.append(f"file {digest_of(path)} {size} {relative}")
    lines.append(f"end {len(entries)}")
    return "\n".join(lines) + "\n"


def main(argv):
    if len(argv) != 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    root, output = argv[1], argv[2]
    if not os.path.isdir(root):
        print(f"payload-manifest: {root} is not a folder", file=sys.stderr)
        return 1
    try:
        text = manifest_text(root).encode("utf-8")
    except ManifestError as error:
        print(f"payload-manifest: {root}: {error}", file=sys.stderr)
        return 1
    try:
        with open(output, "rb") as existing:
            if existing.read() == text:
                return 0
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    temporary = output + ".new"
    with open(temporary, "wb") as target:
        target.write(text)
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
