#!/usr/bin/env python3
"""Compares folders pairwise by the SHA-256 of every file below them, for
scripts/release --check-reproducible. Prints the first difference (a file
that only one side has, or the first file whose bytes differ, with the offset
of its first differing byte) and exits 1; prints the number of identical files
and exits 0 when every pair matches.

    compare-trees.py FIRST SECOND [FIRST SECOND ...]"""
import hashlib
import os
import sys


def digests(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as handle:
                found[os.path.relpath(path, folder)] = hashlib.sha256(handle.read()).hexdigest()
    return found


def first_differing_byte(first, second):
    with open(first, "rb") as one, open(second, "rb") as other:
        left, right = one.read(), other.read()
    for offset, (a, b) in enumerate(zip(left, right)):
        if a != b:
            return offset
    return min(len(left), len(right))


def main(arguments):
    if len(arguments) < 2 or len(arguments) % 2:
        raise SystemExit(__doc__)
    identical = 0
    for first, second in zip(arguments[0::2], arguments[1::2]):
        left, right = digests(first), digests(second)
        if not left:
            print("no files in %s" % first)
            return 1
        for relative in sorted(set(left) | set(right)):
            if relative not in right:
                print("first difference: %s exists only in %s" % (relative, first))
                return 1
            if relative not in left:
                print("first difference: %s exists only in %s" % (relative, second))
                return 1
            if left[relative] != right[relative]:
                offset = first_differing_byte(os.path.join(first, relative), os.path.join(second, relative))
                print("first difference: %s\n  %s  %s\n  %s  %s\n  first differing byte at offset 0x%x"
                      % (relative, left[relative], first, right[relative], second, offset))
                return 1
            identical += 1
    print("%d files identical" % identical)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
