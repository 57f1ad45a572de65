#!/usr/bin/env python3
"""Deterministic product trees for the copy and removal benchmarks.

Two cases, each generated from a fixed seed so that every run and every
machine measures the same tree:

    large        a few big files (program and data files of tens of MB) and
                 about 5,000 small files in nested folders, about 300 MB
    many-small   20,000 files of 1-8 KB in nested folders

A tree is regenerated only when its stamp (generator version and parameters)
differs from the one written beside it. Prints one line per tree:
    CASE FILES FOLDERS BYTES
"""

import argparse
import json
import os
import random
import shutil
import sys

GENERATOR_VERSION = 1
SEED = 20261212

CASES = {
    "large": {
        "big_files": 4,
        "big_bytes": (58 << 20, 72 << 20),
        "small_files": 5000,
        "small_bytes": (512, 12 << 10),
        "folders": 240,
    },
    "many-small": {
        "big_files": 0,
        "big_bytes": (0, 0),
        "small_files": 20000,
        "small_bytes": (1 << 10, 8 << 10),
        "folders": 800,
    },
}

CHUNK = 4 << 20
EXTENSIONS = (".dll", ".dat", ".png", ".txt", ".xml", ".json", ".lng", ".cfg")


def nested_folders(rng, count):
    """Relative folder paths; each new folder goes below a random earlier one
    (or the root), capped at six levels, so the tree is both wide and deep."""
    folders = [""]
    depth = {"": 0}
    for index in range(count):
        parent = rng.choice(folders)
        if depth[parent] >= 6:
            parent = ""
        name = "%s_%03d" % (rng.choice(("module", "res", "lang", "plugins", "data", "skin")), index)
        path = os.path.join(parent, name) if parent else name
        folders.append(path)
        depth[path] = depth[parent] + 1
    return folders


def write_random_file(rng, path, size):
    with open(path, "wb") as handle:
        left = size
        while left > 0:
            piece = min(left, CHUNK)
            handle.write(rng.randbytes(piece))
            left -= piece


def generate(root, name, params):
    rng = random.Random("%d-%s" % (SEED, name))
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    folders = nested_folders(rng, params["folders"])
    for folder in folders[1:]:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    files = 0
    total = 0
    for index in range(params["big_files"]):
        size = rng.randint(*params["big_bytes"])
        write_random_file(rng, os.path.join(root, "bundle_%02d.bin" % index), size)
        files += 1
        total += size
    for index in range(params["small_files"]):
        folder = rng.choice(folders)
        size = rng.randint(*params["small_bytes"])
        path = os.path.join(root, folder, "file_%05d%s" % (index, rng.choice(EXTENSIONS)))
        write_random_file(rng, path, size)
        files += 1
        total += size
    return files, len(folders) - 1, total


def count(root):
    files = folders = total = 0
    for current, subfolders, names in os.walk(root):
        folders += len(subfolders)
        for entry in names:
            files += 1
            total += os.path.getsize(os.path.join(current, entry))
    return files, folders, total


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder that receives one subfolder per case")
    parser.add_argument("cases", nargs="*", default=sorted(CASES))
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    for name in args.cases:
        params = CASES[name]
        root = os.path.join(args.out, name)
        stamp_path = os.path.join(args.out, name + ".stamp")
        stamp = json.dumps({"version": GENERATOR_VERSION, "seed": SEED, "params": params}, sort_keys=True)
        try:
            with open(stamp_path) as handle:
                current = handle.read()
        except OSError:
            current = ""
        if current == stamp and os.path.isdir(root):
            files, folders, total = count(root)
        else:
            print("[bench] generating the %s tree in %s" % (name, root), file=sys.stderr, flush=True)
            files, folders, total = generate(root, name, params)
            with open(stamp_path, "w") as handle:
                handle.write(stamp)
        print("%s %d %d %d" % (name, files, folders, total), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
