#!/usr/bin/env python3
"""Checks that scripts/bootstrap installs every Debian package that a traced
run of the project touched.

Input: strace logs (strace -f -Z -e trace=execve,openat,stat,access -o LOG
<command>) of a build, a test run, the demo, ... Every file the traced
programs opened or ran is mapped to its Debian package (dpkg -S); a package
counts as covered when the bootstrap names it, when it comes with a named
package (its dependency closure), or when every Debian system has it
(Essential or priority "required"). Prints the uncovered packages with a
file each, and exits 1 when there are any.

Usage: scripts/lib/bootstrap-coverage.py LOG...
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BOOTSTRAP = os.path.join(os.path.dirname(HERE), "bootstrap")
# Paths outside these belong to the project, the build tree, the Wine prefix
# or the kernel, not to a package.
PACKAGED_ROOTS = ("/usr/", "/etc/", "/lib/", "/lib32/", "/lib64/", "/bin/", "/sbin/", "/opt/")
CALL = re.compile(r'^(?:\d+\s+)?(?:execve|openat|open|stat|lstat|newfstatat|access|faccessat2?)\((?:AT_FDCWD, )?"([^"]+)"')


def bootstrap_packages():
    text = open(BOOTSTRAP).read()
    match = re.search(r"apt_packages=\(([^)]*)\)", text)
    if not match:
        raise SystemExit("no apt_packages=( ... ) list in " + BOOTSTRAP)
    return [word for word in match.group(1).split() if not word.startswith("#")]


def touched_paths(logs):
    paths = set()
    for log in logs:
        with open(log, errors="replace") as handle:
            for line in handle:
                match = CALL.match(line)
                if not match or "= -1" in line:
                    continue
                path = os.path.normpath(match.group(1))
                if path.startswith(PACKAGED_ROOTS) and os.path.exists(path):
                    paths.add(path)
    return paths


def owners(paths):
    """{package: a path it owns} for every path that some package owns."""
    found = {}
    candidates = {}
    for path in paths:
        candidates.setdefault(path, path)
        candidates.setdefault(os.path.realpath(path), path)
    names = sorted(candidates)
    for start in range(0, len(names), 500):
        done = subprocess.run(["dpkg", "-S"] + names[start:start + 500], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        for line in done.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            packages, path = line.split(": ", 1)
            for package in packages.split(", "):
                found.setdefault(package.split(":")[0], candidates.get(path, path))
    return found


def closure(packages):
    done = subprocess.run(["apt-cache", "depends", "--recurse", "--installed", "--no-recommends", "--no-suggests",
                           "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + packages,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    names = set()
    for line in done.stdout.splitlines():
        # "name" or "  Depends: name" (also "|Depends:", "PreDepends:", "<virtual>")
        word = line.strip().split(": ", 1)[-1].strip("<>")
        if word:
            names.add(word.split(":")[0])
    return names


def base_system():
    done = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Essential} ${Priority}\n"], stdout=subprocess.PIPE,
                          text=True, check=True)
    base = set()
    for line in done.stdout.splitlines():
        name, essential, priority = (line.split() + ["", ""])[:3]
        if essential == "yes" or priority == "required":
            base.add(name)
    return base


def main(logs):
    if not logs:
        print(__doc__)
        return 2
    listed = bootstrap_packages()
    covered = closure(listed) | {name.split(":")[0] for name in listed} | base_system()
    used = owners(touched_paths(logs))
    missing = {package: path for package, path in used.items() if package not in covered}
    print("%d packages touched, %d named by the bootstrap, %d covered with their dependencies and the base system"
          % (len(used), len(listed), len(covered)))
    for package in sorted(used):
        how = ("named" if package in {n.split(":")[0] for n in listed} else
               "MISSING" if package in missing else "covered")
        print("  %-8s %-36s %s" % (how, package, used[package]))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
