#!/usr/bin/env python3
"""Checks that scripts/bootstrap installs every Debian package that a traced
run of the project touched.

Input: strace logs (strace -f -z -e trace=execve,openat -o LOG <command>;
-z keeps the calls that succeeded) of a test run, the demo, ..., and plain
lists of files, one absolute path a line (the headers that ninja's
dependency log names, the tools of the build's commands). Every file the traced
programs opened or ran is mapped to its Debian package (dpkg -S); a package
counts as covered when the bootstrap names it, when it comes with a named
package (its dependency closure), or when every Debian system has it
(Essential or priority "required", with their dependencies). Prints the uncovered packages with a
file each, and exits 1 when there are any.

Usage: scripts/lib/bootstrap-coverage.py [--bootstrap FILE] LOG|LIST...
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
# Folders that programs read whole (apt's configuration snippets, the fonts
# that fontconfig indexes, the plugins that binutils load): a package seen
# only there, or only as a library of such a package, was present on the
# traced machine, not needed by the run.
SCANNED_FOLDERS = ("/etc/apt/apt.conf.d/", "/usr/share/fonts/", "/etc/fonts/conf.d/", "/etc/fonts/conf.avail/",
                   "/usr/lib/bfd-plugins/")
CALL = re.compile(r'^(?:\d+\s+)?(?:execve|openat|open|stat|lstat|newfstatat|access|faccessat2?)\((?:AT_FDCWD, )?"([^"]+)"')


def bootstrap_packages(bootstrap):
    text = open(bootstrap).read()
    match = re.search(r"apt_packages=\(([^)]*)\)", text)
    if not match:
        raise SystemExit("no apt_packages=( ... ) list in " + bootstrap)
    return [word for word in match.group(1).split() if not word.startswith("#")]


def touched_paths(logs):
    paths = set()
    for log in logs:
        with open(log, errors="replace") as handle:
            for line in handle:
                if line.startswith("/"):
                    path = os.path.normpath(line.strip())
                else:
                    match = CALL.match(line)
                    if not match or "= -1" in line:
                        continue
                    path = os.path.normpath(match.group(1))
                # Files only: a folder such as /etc/apt/apt.conf.d belongs to
                # every package that puts something into it.
                if path.startswith(PACKAGED_ROOTS) and os.path.isfile(path):
                    paths.add(path)
    return paths


def owners(paths):
    """{package: a path it owns} for every path that some package owns; a
    path outside the scanned folders is preferred."""
    found = {}
    candidates = {}
    for path in paths:
        candidates.setdefault(path, path)
        candidates.setdefault(os.path.realpath(path), path)
        # With merged /usr, dpkg knows some files only by their /bin, /lib ... name.
        if re.match(r"^/usr/(bin|sbin|lib|lib32|lib64)/", path):
            candidates.setdefault(path[4:], path)
    names = sorted(candidates)
    for start in range(0, len(names), 500):
        done = subprocess.run(["dpkg", "-S"] + names[start:start + 500], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        for line in done.stdout.splitlines():
            if line.startswith("diversion ") or ": " not in line:
                continue
            packages, path = line.split(": ", 1)
            for package in packages.split(", "):
                name, original = package.split(":")[0], candidates.get(path, path)
                if name not in found or found[name].startswith(SCANNED_FOLDERS):
                    found[name] = original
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


def main(arguments):
    bootstrap = BOOTSTRAP
    if arguments[:1] == ["--bootstrap"] and len(arguments) > 1:
        bootstrap, arguments = arguments[1], arguments[2:]
    logs = arguments
    if not logs:
        print(__doc__)
        return 2
    listed = bootstrap_packages(bootstrap)
    covered = closure(listed + sorted(base_system())) | {name.split(":")[0] for name in listed}
    used = owners(touched_paths(logs))
    scanned = {package for package, path in used.items() if package not in covered and path.startswith(SCANNED_FOLDERS)}
    if scanned:
        scanned |= {package for package in closure(sorted(scanned)) if package in used and package not in covered}
    missing = {package: path for package, path in used.items() if package not in covered and package not in scanned}
    print("%d packages touched, %d named by the bootstrap, %d covered with their dependencies and the base system"
          % (len(used), len(listed), len(covered)))
    for package in sorted(used):
        how = ("named" if package in {n.split(":")[0] for n in listed} else
               "MISSING" if package in missing else "scanned" if package in scanned else "covered")
        print("  %-8s %-36s %s" % (how, package, used[package]))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
