#!/usr/bin/env python3
"""Runs the setup programs' benchmarks against the platform's own tools.

Started by scripts/bench after the build and with Wine up (WINEPREFIX,
DISPLAY and a running wineserver in the environment). Each benchmark runs
both (or all three) sides in the same run, alternating their order from
round to round, and reports medians and ratios, because the machine is
shared and noisy:

  copy       the installer's CopyTree (bench_copytree.exe under Wine, with a
             copy control as the install sequence passes) against Wine's
             "xcopy /E /I /Y", the host's "cp -a", Wine's floor (create and
             write only) and a minimal copy (open, read, create, write)
  removal    the uninstaller's DeleteTree (bench_deletetree.exe under Wine)
             against Wine's "cmd /c rd /s /q" and the host's "rm -rf"
  service    start of probing to message 2056: one live candidate, against
             one live candidate behind nine hanging and nine refusing ones
  window     Install.exe from the package, start to visible main window, with
             the service reachable through the stand-in, against a bare Win32
             program with one window of the same size and style; peak
             working set of both; and the same first window with the service
             black-holed (connections accepted, never answered)
  responsive a whole install of the package with the 20,000-file tree in its
             product, driven through the installer's window, then its start
             button, then the removal through the installed uninstaller's
             window, once with the service reachable and once black-holed:
             the slowest answer of the window to a WM_NULL sent every 50 ms
             while each works (goal 100 ms), and the start button to the
             product's start (goal 1 s)
  peer       the whole install and removal against a peer installer built
             with NSIS (makensis) from the same product trees (small: the
             product's files plus one small file; large; many-small), in
             store mode and solid LZMA. Each round alternates, on one prefix:
             our install through the window (click to start button), an
             update over it, our removal through the window ("确认卸载" to the
             window's end and to the process's end), and each NSIS
             installer's silent install (/S /D=) and silent removal (/S _?=),
             all timed inside Wine (bench_peer.exe). The first window against
             an NSIS Modern UI wizard is a side of "window"
  transaction the install's checking copy into staging (bench_staging.exe)
             against CopyTree's plain copy of the same tree
  size       the bytes of each shipped binary of the package (Install.exe,
             UnInstall.exe, XCGUI.dll) and their total against the download
             budget; needs neither Wine nor the trees ("--only size")

Writes bench.csv (every side's median, spread and throughput), ratios.csv
(ratios against the goals), runs.log (every single run) and bench.png into
the output folder, and prints the table.
"""

import argparse
import csv
import datetime
import glob
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT_ROOT = os.path.dirname(os.path.dirname(HERE))
STANDIN = os.path.join(PROJECT_ROOT, "tests", "service", "standin.py")

# Comparisons: (section, case, our side, reference side, goal or None).
# The ratio is our median over the reference's median; None: reported only.
COMPARISONS = (
    ("copy", "large", "copytree", "xcopy", 1.0),
    # The host's cp -a copies from the page cache at a speed no Wine program
    # approaches: a reference only, its goal retired.
    ("copy", "large", "copytree", "cp", None),
    ("copy", "many-small", "copytree", "xcopy", None),
    ("copy", "many-small", "copytree", "cp", None),
    ("copy", "large", "copytree", "floor", None),
    ("copy", "many-small", "copytree", "floor", None),
    ("copy", "large", "copytree", "loop", None),
    ("copy", "many-small", "copytree", "loop", None),
    ("removal", "large", "deletetree", "rd", 1.0),
    ("removal", "large", "deletetree", "rm", None),
    ("removal", "many-small", "deletetree", "rd", 1.0),
    ("removal", "many-small", "deletetree", "rm", None),
    ("service", "choice", "crowded", "single", 1.2),
    ("service", "choice", "direct", "single", None),
    ("service", "choice", "raw-crowded", "raw-single", None),
    ("service", "choice", "raw-direct", "raw-single", None),
    ("service", "choice", "crowded", "raw-crowded", None),
    ("service", "choice", "direct", "raw-direct", None),
    ("window", "time", "install", "bare", 1.3),
    ("window", "time", "install", "bare-dlls", None),
    ("window", "time", "bare-dlls", "bare", None),
    ("window", "time", "install", "bare-elements", None),
    ("window", "time", "bare-elements", "bare", None),
    ("window", "time", "install-blackhole", "install", 1.1),
    ("window", "time", "install", "peer-wizard", 1.0),
    ("window", "time", "peer-wizard", "bare", None),
    ("peer", "small", "ours", "nsis-store", 1.0),
    ("peer", "large", "ours", "nsis-store", 1.0),
    ("peer", "many-small", "ours", "nsis-store", 1.0),
    ("peer", "small", "ours", "nsis-lzma", None),
    ("peer", "large", "ours", "nsis-lzma", None),
    ("peer", "many-small", "ours", "nsis-lzma", None),
    ("peer", "small", "ours-silent", "nsis-store", 1.0),
    ("peer", "large", "ours-silent", "nsis-store", 1.0),
    ("peer", "many-small", "ours-silent", "nsis-store", 1.0),
    ("peer", "small", "ours-update", "ours", None),
    ("peer", "large", "ours-update", "ours", None),
    ("peer", "many-small", "ours-update", "ours", None),
    ("peer-removal", "small", "ours", "nsis-store", 1.0),
    ("peer-removal", "large", "ours", "nsis-store", 1.0),
    ("peer-removal", "many-small", "ours", "nsis-store", 1.0),
    ("peer-removal", "small", "ours-window", "nsis-store", None),
    ("peer-removal", "large", "ours-window", "nsis-store", None),
    ("peer-removal", "many-small", "ours-window", "nsis-store", None),
    ("peer-removal", "small", "ours-silent", "nsis-store", 1.0),
    ("peer-removal", "large", "ours-silent", "nsis-store", 1.0),
    ("peer-removal", "many-small", "ours-silent", "nsis-store", 1.0),
    ("transaction", "large", "staging", "copytree", 1.25),
    ("transaction", "many-small", "staging", "copytree", 1.15),
    ("window", "peak", "install", "bare", 3.0),
    ("responsive", "install", "worst", "budget", 1.0),
    ("responsive", "removal", "worst", "budget", 1.0),
    ("launch", "start", "blackhole", "budget", 1.0),
    ("launch", "start", "blackhole", "responsive", None),
    ("size", "package", "shipped", "budget", 1.0),
)
# The goals that are times rather than ratios, as the reference side "budget".
BUDGETS = {("responsive", "install"): 0.1, ("responsive", "removal"): 0.1, ("launch", "start"): 1.0}
SIDE_NAMES = {
    "copytree": "CopyTree", "xcopy": "xcopy /E /I /Y", "cp": "cp -a",
    "floor": "Wine floor: CreateFileW+WriteFile only",
    "loop": "minimal copy: open, read, create, write", "deletetree": "DeleteTree",
    "rd": "cmd /c rd /s /q", "rm": "rm -rf", "crowded": "live + 9 hang + 9 refuse (stand-in)",
    "direct": "live + 18 dead at socket level", "single": "1 live",
    "raw-crowded": "Winsock alone: live + 9 hang + 9 refuse (stand-in)",
    "raw-direct": "Winsock alone: live + 18 dead at socket level", "raw-single": "Winsock alone: 1 live", "install": "Install.exe",
    "bare": "bare window", "bare-dlls": "bare window + the installer's DLLs",
    "bare-elements": "bare window + DLLs + the layout's 35 child windows", "install-blackhole": "Install.exe, service black-holed",
    "worst": "slowest answer", "budget": "goal", "blackhole": "service black-holed",
    "responsive": "service reachable",
    "shipped": "Install + UnInstall + XCGUI",
    "peer-wizard": "NSIS Modern UI wizard", "ours": "ours", "ours-silent": "ours, silent (/S)",
    "ours-update": "ours, update over the installed product", "ours-window": "ours, to the window's end",
    "nsis-store": "NSIS store (SetCompress off)", "nsis-lzma": "NSIS solid LZMA",
    "nsis-phases": "NSIS store, clocked between its steps",
    "staging": "check + copy into staging", "copytree": "CopyTree (copy alone)",
}

# Chart labels where the table's names are long.
SHORT_NAMES = {
    SIDE_NAMES["crowded"]: "18 dead, stand-in", SIDE_NAMES["direct"]: "18 dead, sockets",
    SIDE_NAMES["raw-crowded"]: "Winsock, 18 dead, stand-in", SIDE_NAMES["raw-direct"]: "Winsock, 18 dead, sockets",
    SIDE_NAMES["raw-single"]: "Winsock, 1 live",
    SIDE_NAMES["xcopy"]: "xcopy", SIDE_NAMES["rd"]: "rd /s /q", SIDE_NAMES["bare"]: "bare",
    SIDE_NAMES["bare-dlls"]: "bare + DLLs", SIDE_NAMES["bare-elements"]: "bare + child windows",
    SIDE_NAMES["floor"]: "Wine floor", SIDE_NAMES["loop"]: "minimal copy",
    "peak working set": "peak memory", "service choice": "service",
    SIDE_NAMES["shipped"]: "3 binaries", "package size": "download",
}

# Shares of the time budget, in the order the benchmarks run; the copy and
# removal shares are split between the two trees (the many small files take
# longest: Wine pays per file).
SECTION_SHARES = (("copy", 0.25), ("removal", 0.42), ("service", 0.08), ("window", 0.10), ("responsive", 0.15),
                  ("peer", 0.6), ("transaction", 0.2))
CASE_SHARES = {"large": 0.3, "many-small": 0.7}
# The peer section's trees: the small product first, and its share of the time.
PEER_CASE_SHARES = {"small": 0.15, "large": 0.3, "many-small": 0.55}
# The small product's one extra file, beside the product's own.
PEER_SMALL_FILE = ("peer-note.txt", 1024)
# What our silent install is started with, once the installer has it.
SILENT_INSTALL_ARGUMENTS = ("/S",)
COMMAND_LIMIT_SECONDS = 240
# What a user downloads: the three shipped binaries, as paths in the package
# folder, and the budget of their total.
SHIPPED_BINARIES = ("Install.exe", "Ventaro/UnInstall.exe", "XCGUI.dll")
SIZE_BUDGET_BYTES = 4000000
# Settling pause after the first window before the peak working set is read:
# the installer's start-up worker has chosen its service by then.
WINDOW_SETTLE_MS = 1500


def log(text):
    print("[bench] %s" % text, file=sys.stderr, flush=True)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def parse_fields(text, tag):
    """key=value pairs of the line that starts with `tag` (a bench program's
    result line on standard error)."""
    for line in text.splitlines():
        if line.startswith(tag + " "):
            return dict(item.split("=", 1) for item in line.split()[1:] if "=" in item)
    raise RuntimeError("no '%s' result line in: %s" % (tag, text.strip()[-500:]))


def nsis_install_phases(marks_path, total):
    """The phases of an NSIS "phases" installer's run from the clock marks it
    wrote (GetTickCount, ms): (phase, seconds) for each step and what the
    whole process took beyond them (start-up, reading its header, the end)."""
    with open(marks_path, encoding="utf-8", errors="replace") as handle:
        marks = [line.split() for line in handle.read().splitlines() if line.strip()]
    phases = []
    for (_, before), (name, after) in zip(marks, marks[1:]):
        phases.append((name, (int(after) - int(before)) / 1000.0))
    phases.append(("outside the section (start, header, end)", total - sum(p[1] for p in phases)))
    return phases


def parse_phases(text):
    """(phase, calls, seconds) of a profile program's "phase" lines, and
    ("total", "", seconds)."""
    phases = []
    for line in text.splitlines():
        words = line.split()
        if words and words[0] == "phase":
            fields = dict(item.split("=", 1) for item in words[2:])
            phases.append((words[1], int(fields["calls"]), float(fields["seconds"])))
        elif words and words[0] == "total":
            phases.append(("total", "", float(words[1].split("=", 1)[1])))
    if not phases:
        raise RuntimeError("no phase lines in: " + text.strip()[-500:])
    return phases


def tree_size(root):
    files = total = 0
    for current, _, names in os.walk(root):
        for name in names:
            files += 1
            total += os.path.getsize(os.path.join(current, name))
    return files, total


def rotated(items, round_index):
    shift = round_index % len(items)
    return items[shift:] + items[:shift]


class CRunner:
    def __init__(self, build_dir, out_dir, runs, quick_runs, budget):
        self.build_dir = build_dir
        self.bin = os.path.join(build_dir, "bin")
        self.out = out_dir
        # Trees and scratch space stay in the build tree whatever the output
        # folder: generated once, reused by every run.
        self.trees = os.path.join(build_dir, "bench", "trees")
        self.work = os.path.join(build_dir, "bench", "work")
        self.standin_dir = os.path.join(build_dir, "bench", "standin")
        self.runs = runs
        self.quick_runs = quick_runs
        self.started = time.monotonic()
        self.budget = budget
        self.samples = {}   # (section, case, side) -> [seconds or bytes]
        self.units = {}     # (section, case) -> (files, bytes) of the tree
        self.notes = []
        self.phases = []    # (section, case, phase, calls, seconds)
        self.peer_folders = 0
        self.peer_wizard = None  # the NSIS Modern UI wizard of the small product, once built
        os.makedirs(self.work, exist_ok=True)
        self.run_log = open(os.path.join(out_dir, "runs.log"), "w")
        self.env = dict(os.environ)
        # No transfer of a bench program may leave the machine: unless a
        # program names its own stand-in proxy, libcurl goes to a closed port.
        self.env["http_proxy"] = "http://127.0.0.1:9"

    # ------------------------------------------------------------ helpers

    def deadline(self, section, case=None):
        """Monotonic time by which `section` (and within it `case`) should end."""
        start = 0.0
        for name, share in SECTION_SHARES:
            if name == section:
                break
            start += share
        share = dict(SECTION_SHARES)[section]
        if case is not None:
            shares = PEER_CASE_SHARES if section == "peer" else CASE_SHARES
            for name in sorted(shares):
                if name == case:
                    break
                start += share * shares[name]
            share *= shares[case]
        return self.started + self.budget * (start + share)

    def rounds(self, section, count, case=None):
        """Round indexes; after the first round, a round starts only when one
        more as long as the last ends before the section's (or case's) share
        of the time budget is used up."""
        last = 0.0
        for index in range(count):
            started = time.monotonic()
            if index > 0 and started + last > self.deadline(section, case):
                what = section if case is None else "%s %s" % (section, case)
                self.notes.append("%s: %d of %d rounds within the time budget" % (what, index, count))
                log(self.notes[-1])
                return
            yield index
            last = time.monotonic() - started

    def run(self, command, env=None, stdout=subprocess.DEVNULL, limit=COMMAND_LIMIT_SECONDS):
        """Runs `command`; returns (wall seconds, standard error text).
        Raises on a non-zero exit or when `limit` seconds pass."""
        start = time.perf_counter()
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                              env=env or self.env, timeout=limit)
        seconds = time.perf_counter() - start
        errors = done.stderr.decode("utf-8", errors="replace")
        if done.returncode != 0:
            raise RuntimeError("%s exited with %d: %s" % (" ".join(command), done.returncode, errors.strip()[-800:]))
        return seconds, errors

    def record(self, section, case, side, value, detail=""):
        self.samples.setdefault((section, case, side), []).append(value)
        self.run_log.write("%s %s %s %.6f %s\n" % (section, case, side, value, detail))
        self.run_log.flush()

    @staticmethod
    def remove(path):
        if os.path.lexists(path):
            shutil.rmtree(path)

    @staticmethod
    def settle_disk():
        # Written data of the previous run must not be flushed during the next.
        subprocess.run(["sync"], check=False)

    # ------------------------------------------------------------ trees

    def make_trees(self):
        output = subprocess.run([sys.executable, os.path.join(HERE, "make_trees.py"), "--out", self.trees],
                                check=True, stdout=subprocess.PIPE, text=True).stdout
        cases = []
        for line in output.splitlines():
            name, files, folders, total = line.split()
            self.units[("copy", name)] = self.units[("removal", name)] = (int(files), int(total))
            cases.append(name)
            log("tree %s: %s files in %s folders, %.1f MB" % (name, files, folders, int(total) / 1e6))
        return cases

    # ------------------------------------------------------------ copy

    def copy_command(self, side, source, target):
        if side == "copytree":
            return ["wine", os.path.join(self.bin, "bench_copytree.exe"), wine_path(source), wine_path(target)]
        if side == "xcopy":
            return ["wine", "xcopy", "/E", "/I", "/Y", wine_path(source), wine_path(target)]
        if side == "floor":
            # What Wine charges per file at the least: each file created and
            # written from memory, no source read, no log (CopyOptions.cpp).
            return ["wine", os.path.join(self.bin, "bench_copyoptions.exe"), "writeonly", wine_path(source),
                    wine_path(target)]
        if side == "loop":
            # The least a copy does per file: open the source, read it,
            # create the target and write it; no times, attributes, log or
            # progress (CopyOptions.cpp, loop64k).
            return ["wine", os.path.join(self.bin, "bench_copyoptions.exe"), "loop64k", wine_path(source),
                    wine_path(target)]
        return ["cp", "-a", source, target]

    def bench_copy(self, cases):
        sides = ["copytree", "xcopy", "cp", "floor", "loop"]
        verified = set()
        for case in cases:
            source = os.path.join(self.trees, case)
            files, total = self.units[("copy", case)]
            for index in self.rounds("copy", self.runs, case):
                for side in rotated(sides, index):
                    target = os.path.join(self.work, "copy-%s" % side)
                    self.remove(target)
                    self.settle_disk()
                    seconds, errors = self.run(self.copy_command(side, source, target))
                    detail = ""
                    if side == "copytree":
                        fields = parse_fields(errors, "copytree")
                        if fields.get("ok") != "1" or int(fields["files"]) != files:
                            raise RuntimeError("CopyTree copied %s of %d files" % (fields.get("files"), files))
                        detail = "inside=%ss" % fields["seconds"]
                    if (case, side) not in verified:
                        copied = tree_size(target)
                        if copied != (files, total):
                            raise RuntimeError("%s left %d files / %d bytes of %d / %d" %
                                               (side, copied[0], copied[1], files, total))
                        verified.add((case, side))
                    self.remove(target)
                    self.record("copy", case, side, seconds, detail)
                    log("copy %-10s %-9s round %d: %.3f s" % (case, side, index + 1, seconds))

    # ------------------------------------------------------------ removal

    def delete_command(self, side, target):
        if side == "deletetree":
            return ["wine", os.path.join(self.bin, "bench_deletetree.exe"), wine_path(target)]
        if side == "rd":
            return ["wine", "cmd", "/c", "rd", "/s", "/q", wine_path(target)]
        return ["rm", "-rf", target]

    def bench_removal(self, cases):
        sides = ["deletetree", "rd", "rm"]
        for case in cases:
            source = os.path.join(self.trees, case)
            for index in self.rounds("removal", self.runs, case):
                for side in rotated(sides, index):
                    target = os.path.join(self.work, "remove-%s" % side)
                    self.remove(target)
                    subprocess.run(["cp", "-a", source, target], check=True)
                    self.settle_disk()
                    seconds, errors = self.run(self.delete_command(side, target))
                    if os.path.lexists(target):
                        raise RuntimeError("%s left %s behind" % (side, target))
                    detail = ""
                    if side == "deletetree":
                        detail = "inside=%ss" % parse_fields(errors, "deletetree")["seconds"]
                    self.record("removal", case, side, seconds, detail)
                    log("removal %-10s %-10s round %d: %.3f s" % (case, side, index + 1, seconds))

    def profile(self, cases):
        """One run of each phase profile per case: where CopyTree's and
        DeleteTree's calls spend their time (bench_copyprofile.exe,
        bench_deleteprofile.exe). Written to phases.csv and printed."""
        for case in cases:
            source = os.path.join(self.trees, case)
            target = os.path.join(self.work, "profile")
            self.remove(target)
            self.settle_disk()
            _, errors = self.run(["wine", os.path.join(self.bin, "bench_copyprofile.exe"), wine_path(source),
                                  wine_path(target)])
            self.phases.extend(("copy", case) + phase for phase in parse_phases(errors))
            self.remove(target)
            subprocess.run(["cp", "-a", source, target], check=True)
            self.settle_disk()
            _, errors = self.run(["wine", os.path.join(self.bin, "bench_deleteprofile.exe"), wine_path(target)])
            self.phases.extend(("removal", case) + phase for phase in parse_phases(errors))
            self.remove(target)

    # ------------------------------------------------------------ stand-in

    def standin(self, *arguments):
        done = subprocess.run([sys.executable, STANDIN] + list(arguments) + ["--state-dir", self.standin_dir],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=30)
        if done.returncode != 0:
            raise RuntimeError("standin.py %s: %s" % (arguments[0], done.stderr.strip()))
        return done.stdout

    # ------------------------------------------------------------ service

    def bench_service(self):
        env = dict(self.env)
        env["TAVRIN_STANDIN_DIR"] = wine_path(self.standin_dir)
        program = os.path.join(self.bin, "bench_probe.exe")
        # The raw sides reach the same candidates through Winsock alone,
        # with as many threads as the service choice: the platform's share.
        cases = ["single", "crowded", "direct", "raw-single", "raw-crowded", "raw-direct"]
        for index in self.rounds("service", self.quick_runs):
            for case in rotated(cases, index):
                _, errors = self.run(["wine", program, case, str(index)], env=env, limit=60)
                fields = parse_fields(errors, "probe")
                self.record("service", "choice", case, float(fields["seconds"]),
                            "started=%s candidates=%s live_rank=%s live_wait=%s" %
                            (fields["started"], fields["candidates"], fields["live_rank"], fields["live_wait"]))
                log("service %-8s round %d: %.1f ms (all %s threads started after %.1f ms)" %
                    (case, index + 1, float(fields["seconds"]) * 1000, fields["candidates"],
                     float(fields["started"]) * 1000))

    # ------------------------------------------------------------ first window phases

    def window_phases(self, rounds):
        """Where Install.exe's first window spends its time: the same calls
        in one process, phase by phase (bench_windowphases.exe), against a
        plain window in the same process image; medians of `rounds` runs
        each, alternating. Added to phases.csv and the printed profile."""
        program = os.path.join(self.bin, "bench_windowphases.exe")
        package = wine_path(os.path.join(self.build_dir, "package"))
        samples = {}
        for index in range(rounds):
            for mode in rotated(["install", "bare"], index):
                arguments = ["install", package] if mode == "install" else ["bare"]
                _, errors = self.run(["wine", program] + arguments, limit=60)
                for line in errors.splitlines():
                    if line.startswith("windowphase "):
                        fields = parse_fields(line, "windowphase")
                        samples.setdefault((fields["mode"], fields["phase"]), []).append(float(fields["ms"]) / 1000)
        for (mode, phase), values in samples.items():
            self.phases.append(("window", mode, phase, len(values), statistics.median(values)))

    # ------------------------------------------------------------ package

    def package_size(self):
        """The shipped package's size: every file under build/package, and
        the three programs of the setup pair on their own."""
        root = os.path.join(self.build_dir, "package")
        files, total = tree_size(root)
        parts = []
        for name in ("Install.exe", "XCGUI.dll", os.path.join("Ventaro", "UnInstall.exe")):
            path = os.path.join(root, name)
            if os.path.exists(path):
                parts.append("%s %.0f KB" % (os.path.basename(name), os.path.getsize(path) / 1024))
        return "package %s: %d files, %.1f MB (%s)" % (root, files, total / 1e6, ", ".join(parts))

    # ------------------------------------------------------------ first window

    def bench_window(self):
        service_host = "svc.window.bench.example"
        scenario = {"hosts": {"conf1.tavrinip.example": {"mode": "config", "config": "http://" + service_host},
                              service_host: {"mode": "json"}}}
        session_id, port = self.standin("session", "--scenario", json.dumps(scenario)).split()
        env = dict(self.env)
        env["http_proxy"] = "http://127.0.0.1:%s" % port
        blackhole_id, blackhole_port = self.standin(
            "session", "--scenario", json.dumps({"hosts": {}, "default": {"mode": "hang"}})).split()
        installer = wine_path(os.path.join(self.build_dir, "package", "Install.exe"))
        bare = wine_path(os.path.join(self.bin, "bench_bare_window.exe"))
        # One process runs every round (its first installer and bare runs are
        # untimed): the time budget is checked once, on the estimate of a round.
        rounds = self.quick_runs
        try:
            wizard = [wine_path(self.peer_wizard)] if self.peer_wizard else []
            _, errors = self.run(["wine", os.path.join(self.bin, "bench_firstwindow.exe"), str(rounds),
                                  str(WINDOW_SETTLE_MS), installer, bare, "http://127.0.0.1:%s" % blackhole_port]
                                 + wizard, env=env, limit=60 + rounds * 55)
            for line in errors.splitlines():
                if line.startswith("shape "):
                    log("installer window " + line[len("shape "):])
                elif line.startswith("firstwindow "):
                    fields = parse_fields(line, "firstwindow")
                    self.record("window", "time", fields["side"], float(fields["seconds"]))
                    self.record("window", "peak", fields["side"], float(fields["peak"]))
                    log("window %-7s round %s: %.1f ms, peak working set %.1f MB" %
                        (fields["side"], fields["round"], float(fields["seconds"]) * 1000,
                         float(fields["peak"]) / 1e6))
            self.check_service_reached(session_id, service_host, rounds + 1)
        finally:
            self.standin("close", "--session", session_id)
            self.standin("close", "--session", blackhole_id)

    # ------------------------------------------------------------ responsiveness

    def bench_responsive(self):
        """Whole installs and removals through the real windows; see the top."""
        package = os.path.join(self.work, "responsive-package")
        self.remove(package)
        shutil.copytree(os.path.join(self.build_dir, "package"), package, symlinks=True)
        shutil.copytree(os.path.join(self.trees, "many-small"), os.path.join(package, "Ventaro", "bulk"))
        service_host = "svc.responsive.bench.example"
        scenarios = {
            "responsive": {"hosts": {"conf1.tavrinip.example": {"mode": "config", "config": "http://" + service_host},
                                     service_host: {"mode": "json"}}},
            "blackhole": {"hosts": {}, "default": {"mode": "hang"}},
        }
        sessions = {}
        try:
            for side, scenario in scenarios.items():
                sessions[side] = self.standin("session", "--scenario", json.dumps(scenario)).split()
            for key, budget in BUDGETS.items():
                self.record(key[0], key[1], "budget", budget)
            program = os.path.join(self.bin, "bench_responsive.exe")
            target = os.path.join(self.work, "responsive-install")
            launch_log = os.path.join(self.work, "responsive-launch.log")
            for index in self.rounds("responsive", self.runs):
                for side in rotated(["responsive", "blackhole"], index):
                    shutil.rmtree(target, ignore_errors=True)
                    env = dict(self.env)
                    env["http_proxy"] = "http://127.0.0.1:%s" % sessions[side][1]
                    _, errors = self.run(["wine", program, wine_path(package), wine_path(target),
                                          wine_path(launch_log), side, "removal"], env=env, limit=600)
                    for line in errors.splitlines():
                        if not line.startswith("responsive "):
                            continue
                        fields = parse_fields(line, "responsive")
                        if fields["phase"] == "launch":
                            self.record("launch", "start", side, float(fields["seconds"]))
                            log("launch %-10s round %d: product started after %.0f ms" %
                                (side, index + 1, float(fields["seconds"]) * 1000))
                        else:
                            self.record("responsive", fields["phase"], "worst", float(fields["worst_ms"]) / 1000,
                                        "side=%s samples=%s" % (side, fields["samples"]))
                            log("responsive %-7s %-10s round %d: slowest answer %.0f ms (at %s s) of %s samples, %.1f s" %
                                (fields["phase"], side, index + 1, float(fields["worst_ms"]), fields["worst_at"],
                                 fields["samples"], float(fields["seconds"])))
                    self.settle_disk()
        finally:
            for session_id, _ in sessions.values():
                self.standin("close", "--session", session_id)
            shutil.rmtree(os.path.join(self.work, "responsive-install"), ignore_errors=True)
            self.remove(package)

    def check_service_reached(self, session_id, service_host, runs):
        """The installer runs were measured with a reachable service: the
        stand-in must have seen their list downloads, probes and reports."""
        records = json.loads(self.standin("records", "--session", session_id, "--json"))
        if isinstance(records, dict):
            records = records.get("records", [])
        paths = [record.get("path", "") for record in records if record.get("host") == service_host]
        lists = sum(1 for record in records if record.get("host") == "conf1.tavrinip.example")
        probes = sum(1 for path in paths if path.endswith("api/client/check_update"))
        reports = sum(1 for path in paths if path.endswith("api/client/client_log"))
        note = ("window: over %d installer runs the stand-in served %d list downloads, %d probes, %d install "
                "reports" % (runs, lists, probes, reports))
        self.notes.append(note)
        log(note)
        if probes == 0 or reports == 0:
            raise RuntimeError("the installer never reached the stand-in service: " + note)

    # ------------------------------------------------------------ peer installer

    def nsis_script(self, ventaro, out_exe, mode):
        """An NSIS script that does our install's work on the same tree: the
        files, an uninstaller, the uninstall entry, the install folder's
        record and two shortcuts; "store" (no compression), "lzma" (solid
        LZMA, what NSIS users ship), "wizard" (the Modern UI wizard of the
        same product in store mode, for the first window) or "phases" (store
        mode that writes the clock between its steps)."""
        lines = ["Unicode true", 'Name "TavrinIP"', 'OutFile "%s"' % out_exe,
                 'InstallDir "$PROGRAMFILES\\TavrinIP-peer"', "RequestExecutionLevel admin", "ShowInstDetails nevershow"]
        lines.append("SetCompressor /SOLID lzma" if mode == "lzma" else "SetCompress off")
        # "phases": store mode with the clock read between its steps
        # (GetTickCount through the System plugin, which the store installer
        # does not load) and written beside the installer.
        mark = (lambda name: ["  System::Call 'kernel32::GetTickCount()i .r0'",
                              '  FileWrite $9 "%s $0$\\r$\\n"' % name]) if mode == "phases" else (lambda name: [])
        if mode == "phases":
            lines += ["Function .onInit", '  FileOpen $9 "$EXEDIR\\nsis-phases.txt" w'] + mark("init") + [
                "FunctionEnd"]
        if mode == "wizard":
            lines += ['!include "MUI2.nsh"', "!insertmacro MUI_PAGE_WELCOME", "!insertmacro MUI_PAGE_DIRECTORY",
                      "!insertmacro MUI_PAGE_INSTFILES", "!insertmacro MUI_PAGE_FINISH",
                      "!insertmacro MUI_UNPAGE_CONFIRM", "!insertmacro MUI_UNPAGE_INSTFILES",
                      '!insertmacro MUI_LANGUAGE "SimpChinese"']
        key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TavrinIP-peer"
        lines += [
            'Section "Install"',
            '  SetOutPath "$INSTDIR"',
            '  File /r "%s/*"' % ventaro] + mark("files") + [
            '  WriteUninstaller "$INSTDIR\\peer-uninstall.exe"'] + mark("uninstaller") + [
            '  WriteRegStr HKLM "%s" "DisplayName" "TavrinIP"' % key,
            '  WriteRegStr HKLM "%s" "UninstallString" "$\\"$INSTDIR\\peer-uninstall.exe$\\""' % key,
            '  WriteRegStr HKLM "Software\\TavrinIP-peer" "InstallPlace" "$INSTDIR"'] + mark("registry") + [
            '  CreateShortcut "$DESKTOP\\TavrinIP-peer.lnk" "$INSTDIR\\TavrinIP.exe"',
            '  CreateShortcut "$SMPROGRAMS\\TavrinIP-peer.lnk" "$INSTDIR\\TavrinIP.exe"'] + mark("shortcuts") + (
            ["  FileClose $9"] if mode == "phases" else []) + [
            "SectionEnd",
            'Section "Uninstall"',
            '  Delete "$DESKTOP\\TavrinIP-peer.lnk"',
            '  Delete "$SMPROGRAMS\\TavrinIP-peer.lnk"',
            '  RMDir /r "$INSTDIR"',
            '  DeleteRegKey HKLM "%s"' % key,
            '  DeleteRegKey HKLM "Software\\TavrinIP-peer"',
            "SectionEnd",
        ]
        return "\n".join(lines) + "\n"

    def make_peer_package(self, case):
        """PEER/case/package: our package with the case's tree in its product
        and its manifest built into its Install.exe; PEER/case/nsis-*.exe the
        NSIS installers of the same product tree. Rebuilt only when the
        tree's stamp or the package changed."""
        root = os.path.abspath(os.path.join(self.build_dir, "bench", "peer", case))
        package = os.path.join(root, "package")
        shipped = os.path.join(self.build_dir, "package")
        stamp_parts = [case]
        if case != "small":
            with open(os.path.join(self.trees, case + ".stamp")) as handle:
                stamp_parts.append(handle.read())
        for current, _, names in os.walk(shipped):
            for name in sorted(names):
                path = os.path.join(current, name)
                if name != "InstallTime.txt":
                    stamp_parts.append("%s %d %d" % (os.path.relpath(path, shipped), os.path.getsize(path),
                                                     int(os.path.getmtime(path))))
        stamp_parts.append(self.nsis_script("V", "O", "store") + self.nsis_script("V", "O", "wizard") +
                           self.nsis_script("V", "O", "phases"))
        stamp = "\n".join(stamp_parts)
        stamp_path = os.path.join(root, "stamp")
        installers = {mode: os.path.join(root, "nsis-%s.exe" % mode) for mode in ("store", "lzma", "wizard", "phases")}
        try:
            with open(stamp_path) as handle:
                if handle.read() == stamp and all(os.path.isfile(path) for path in installers.values()):
                    return package, installers
        except OSError:
            pass
        self.remove(root)
        os.makedirs(root)
        shutil.copytree(shipped, package, symlinks=True)
        ventaro = os.path.join(package, "Ventaro")
        if os.path.exists(os.path.join(ventaro, "InstallTime.txt")):
            os.remove(os.path.join(ventaro, "InstallTime.txt"))
        if case == "small":
            name, size = PEER_SMALL_FILE
            with open(os.path.join(ventaro, name), "wb") as handle:
                handle.write(b"n" * size)
        else:
            shutil.copytree(os.path.join(self.trees, case), os.path.join(ventaro, "bulk"))
        self.run(["wine", os.path.join(self.bin, "bench_peer.exe"), "embed", wine_path(package)], limit=600)
        # The peer's installers are made from a copy of the same tree: our
        # installer writes its marker into its own package.
        source = os.path.join(root, "nsis-source")
        shutil.copytree(ventaro, source, symlinks=True,
                        ignore=lambda folder, names: [name for name in names if name.startswith(".")])
        for mode, exe in installers.items():
            if mode == "wizard" and case != "small":
                continue
            script = os.path.join(root, "nsis-%s.nsi" % mode)
            with open(script, "w") as handle:
                handle.write(self.nsis_script(source, exe, mode))
            started = time.monotonic()
            subprocess.run(["makensis", "-V1", script], check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, timeout=3600)
            log("peer %s: makensis %s %.1f s, %.1f MB" % (case, mode, time.monotonic() - started,
                                                          os.path.getsize(exe) / 1e6))
        if case != "small":
            with open(installers["wizard"], "wb"):
                pass
        with open(stamp_path, "w") as handle:
            handle.write(stamp)
        return package, installers

    def peer_run(self, *arguments, limit=900):
        """bench_peer.exe ARGUMENTS; the fields of its "peer" result line."""
        _, errors = self.run(["wine", os.path.join(self.bin, "bench_peer.exe")] + list(arguments), limit=limit)
        words = next(line for line in errors.splitlines() if line.startswith("peer ")).split()
        return dict(item.split("=", 1) for item in words[2:] if "=" in item)

    def silent_install_available(self, package):
        """Whether our installer has a silent mode: it names /S in its
        program text (UTF-16)."""
        with open(os.path.join(package, "Install.exe"), "rb") as handle:
            data = handle.read()
        return "/S".encode("utf-16-le") + b"\0\0" in data or "/s".encode("utf-16-le") + b"\0\0" in data

    def drive_c_folder(self, name):
        """A folder path on the prefix's drive C: never used before in this run
        (our removal's clean-up batch still deletes the last one for a few
        seconds after the uninstaller ends): (Linux path, Windows path)."""
        self.peer_folders += 1
        name = "%s-%d" % (name, self.peer_folders)
        prefix = self.env.get("WINEPREFIX") or os.path.join(os.path.expanduser("~"), ".wine")
        linux = os.path.join(prefix, "drive_c", "tavrin-peer-bench", name)
        self.remove(linux)
        os.makedirs(os.path.dirname(linux), exist_ok=True)
        return linux, "C:\\tavrin-peer-bench\\" + name

    def bench_peer(self, cases):
        peer_cases = ["small"] + [case for case in cases if case in PEER_CASE_SHARES]
        silent = None
        for case in peer_cases:
            package, installers = self.make_peer_package(case)
            if silent is None:
                silent = self.silent_install_available(package)
                if not silent:
                    self.notes.append("peer: our silent install (/S) is pending: this Install.exe has no silent "
                                      "mode yet, so its rows are left out")
                    log(self.notes[-1])
            # What an install puts in place: the package's product without
            # its dot-named entries, which neither installer takes.
            files, total = tree_size(os.path.join(os.path.dirname(installers["store"]), "nsis-source"))
            self.units[("peer", case)] = (files, total)
            log("peer %s: %d files, %.1f MB" % (case, files, total / 1e6))
            sides = ["ours", "nsis-store", "nsis-lzma", "nsis-phases"] + (["ours-silent"] if silent else [])
            phase_samples = {}
            for index in self.rounds("peer", self.runs, case):
                for side in rotated(sides, index):
                    self.settle_disk()
                    if side in ("ours", "ours-silent"):
                        linux, windows = self.drive_c_folder("ours")
                        product = windows + "\\Ventaro"
                        if side == "ours":
                            fields = self.peer_run("install", wine_path(package), windows)
                        else:
                            fields = self.peer_run("process", wine_path(os.path.join(package, "Install.exe")),
                                                   *SILENT_INSTALL_ARGUMENTS, "/D=" + windows)
                        self.record("peer", case, side, float(fields["seconds"]))
                        if side == "ours-silent":
                            for phase, seconds in self.our_install_phases(float(fields["seconds"])):
                                phase_samples.setdefault(("ours-silent", phase), []).append(seconds)
                        if tree_size(os.path.join(linux, "Ventaro"))[0] < files:
                            raise RuntimeError("%s left fewer than %d files in %s" % (side, files, linux))
                        update = None
                        if side == "ours":
                            # The same package again over the installed product.
                            self.settle_disk()
                            update = float(self.peer_run("install", wine_path(package), windows)["seconds"])
                            self.record("peer", case, "ours-update", update)
                        self.settle_disk()
                        if side == "ours":
                            removal = self.peer_run("removal", product)
                            self.record("peer-removal", case, "ours", float(removal["seconds"]),
                                        "window=%s" % removal["window"])
                            self.record("peer-removal", case, "ours-window", float(removal["window"]))
                            shown = "%.3f s (window %.3f s)" % (float(removal["seconds"]), float(removal["window"]))
                        else:
                            # The silent install is followed by the silent
                            # removal, the pair a script runs.
                            removal = self.peer_run("process", product + "\\UnInstall.exe", "/S")
                            self.record("peer-removal", case, "ours-silent", float(removal["seconds"]))
                            shown = "%.3f s (silent)" % float(removal["seconds"])
                        log("peer %-10s %-11s round %d: install %.3f s%s, removal %s" % (
                            case, side, index + 1, float(fields["seconds"]),
                            "" if update is None else ", update %.3f s" % update, shown))
                    else:
                        linux, windows = self.drive_c_folder(side)
                        fields = self.peer_run("process", wine_path(installers[side.split("-")[1]]), "/S",
                                               "/D=" + windows)
                        self.record("peer", case, side, float(fields["seconds"]))
                        if side == "nsis-phases":
                            marks = os.path.join(os.path.dirname(installers["phases"]), "nsis-phases.txt")
                            for phase, seconds in nsis_install_phases(marks, float(fields["seconds"])):
                                phase_samples.setdefault(("nsis-store", phase), []).append(seconds)
                        if tree_size(linux)[0] < files:
                            raise RuntimeError("%s left fewer than %d files in %s" % (side, files, linux))
                        self.settle_disk()
                        removal = self.peer_run("process", windows + "\\peer-uninstall.exe", "/S", "_?=" + windows)
                        self.record("peer-removal", case, side, float(removal["seconds"]))
                        log("peer %-10s %-11s round %d: install %.3f s, removal %.3f s" % (
                            case, side, index + 1, float(fields["seconds"]), float(removal["seconds"])))
                    shutil.rmtree(linux, ignore_errors=True)
            for (side, phase), values in phase_samples.items():
                self.phases.append(("peer-install", "%s %s" % (case, side), phase, len(values),
                                    statistics.median(values)))
        self.peer_wizard = self.make_peer_package("small")[1]["wizard"]

    def our_install_phases(self, total):
        """Our last install's steps, from its log in the prefix's temp folder
        (each line carries its time): (phase, seconds) for every step, and
        what the whole process took beyond them (start-up, the service's
        bounded wait, the end)."""
        prefix = self.env.get("WINEPREFIX") or os.path.join(os.path.expanduser("~"), ".wine")
        logs = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp", "TavrinIP-install.log"))
        if not logs:
            return []
        with open(max(logs, key=os.path.getmtime), encoding="utf-8", errors="replace") as handle:
            lines = handle.read().splitlines()
        starts = [index for index, line in enumerate(lines) if " on Windows " in line]
        if not starts:
            return []
        stamps = []
        for line in lines[starts[-1]:]:
            try:
                stamp = datetime.datetime.strptime(line[:23], "%Y-%m-%d %H:%M:%S.%f")
            except ValueError:
                continue
            stamps.append((stamp, line[24:]))
        phases = []
        previous = stamps[0][0]
        for stamp, text in stamps:
            if text.startswith("step done: ") or text.startswith("step failed"):
                phases.append((text.split(": ", 1)[1], (stamp - previous).total_seconds()))
                previous = stamp
        phases.append(("outside the steps (start, service wait, end)", total - sum(p[1] for p in phases)))
        return phases

    # ------------------------------------------------------------ transaction

    def bench_transaction(self, cases):
        """The install's checking copy against CopyTree's copy alone."""
        for case in cases:
            source = os.path.join(self.trees, case)
            files, total = self.units[("copy", case)]
            self.units[("transaction", case)] = (files, total)
            for index in self.rounds("transaction", self.runs, case):
                for side in rotated(["staging", "copytree"], index):
                    target = os.path.join(self.work, "transaction-%s" % side)
                    self.remove(target)
                    self.remove(target + ".staging")
                    self.settle_disk()
                    program = "bench_staging.exe" if side == "staging" else "bench_copytree.exe"
                    seconds, errors = self.run(["wine", os.path.join(self.bin, program), wine_path(source),
                                                wine_path(target)])
                    fields = parse_fields(errors, side)
                    if fields.get("ok") != "1":
                        raise RuntimeError("%s failed: %s" % (side, errors.strip()[-300:]))
                    self.record("transaction", case, side, float(fields["seconds"]), "wall=%.3fs" % seconds)
                    log("transaction %-10s %-9s round %d: %.3f s" % (case, side, index + 1,
                                                                   float(fields["seconds"])))
                    self.remove(target)
                    self.remove(target + ".staging")

    # ------------------------------------------------------------ size

    def bench_size(self):
        """Bytes of the shipped binaries as the package holds them. One
        sample each: a size does not vary from run to run."""
        package = os.path.join(self.build_dir, "package")
        total = 0
        for relative in SHIPPED_BINARIES:
            path = os.path.join(package, relative)
            if not os.path.isfile(path):
                raise RuntimeError("%s is missing: build the package (setup_package) first" % path)
            size = os.path.getsize(path)
            total += size
            self.record("size", os.path.basename(relative), "shipped", size)
            log("size %-14s %9d bytes" % (os.path.basename(relative), size))
        self.record("size", "package", "shipped", total)
        self.record("size", "package", "budget", SIZE_BUDGET_BYTES)
        log("size total          %9d bytes (budget %d)" % (total, SIZE_BUDGET_BYTES))

    # ------------------------------------------------------------ report

    def median(self, key):
        values = self.samples.get(key)
        return statistics.median(values) if values else None

    def ratio_rows(self):
        rows = []
        for section, case, ours, reference, goal in COMPARISONS:
            mine = self.median((section, case, ours))
            theirs = self.median((section, case, reference))
            if mine is None or theirs is None or theirs <= 0:
                continue
            ratio = mine / theirs
            what = {"copy": "copy %s" % case, "removal": "removal %s" % case, "service": "service choice",
                    "window": "first window" if case == "time" else "peak working set",
                    "responsive": "window answer, %s" % case, "launch": "start button to product",
                    "size": "package size", "peer": "install %s" % case, "peer-removal": "removal %s" % case,
                    "transaction": "check+copy %s" % case}[section]
            rows.append({
                "benchmark": what,
                "ours": SIDE_NAMES[ours],
                "reference": SIDE_NAMES[reference],
                "ours_median": mine,
                "reference_median": theirs,
                "unit": "bytes" if section == "size" or case == "peak" else "s",
                "ratio": ratio,
                "goal": goal,
                "met": "" if goal is None else ("yes" if ratio <= goal else "NO"),
            })
        return rows

    def side_rows(self):
        rows = []
        for (section, case, side), values in sorted(self.samples.items()):
            median = statistics.median(values)
            row = {"section": section, "case": case, "side": side, "runs": len(values), "median": median,
                   "min": min(values), "max": max(values),
                   "unit": "bytes" if section == "size" or case == "peak" else "s",
                   "files_per_s": "", "mb_per_s": ""}
            if (section, case) in self.units and median > 0:
                files, total = self.units[(section, case)]
                row["files_per_s"] = files / median
                if section == "copy":
                    row["mb_per_s"] = total / 1e6 / median
            rows.append(row)
        return rows

    def write_csv(self, side_rows, ratio_rows):
        with open(os.path.join(self.out, "bench.csv"), "w", newline="") as handle:
            writer = csv.DictWriter(handle, fieldnames=list(side_rows[0].keys()) if side_rows else ["section"])
            writer.writeheader()
            writer.writerows(side_rows)
        if self.phases:
            with open(os.path.join(self.out, "phases.csv"), "w", newline="") as handle:
                writer = csv.writer(handle)
                writer.writerow(["section", "case", "phase", "calls", "seconds"])
                writer.writerows(self.phases)
        with open(os.path.join(self.out, "ratios.csv"), "w", newline="") as handle:
            fields = ["benchmark", "ours", "reference", "ours_median", "reference_median", "unit", "ratio", "goal",
                      "met"]
            writer = csv.DictWriter(handle, fieldnames=fields)
            writer.writeheader()
            for row in ratio_rows:
                writer.writerow(dict(row, goal="" if row["goal"] is None else row["goal"]))

    @staticmethod
    def format_value(value, unit):
        if unit == "bytes":
            return "%.2f MB" % (value / 1e6)
        return "%.1f ms" % (value * 1000) if value < 1 else "%.2f s" % value

    def print_tables(self, side_rows, ratio_rows, header):
        print()
        print(header)
        print()
        print("%-9s %-11s %-10s %5s %11s %11s %11s %10s %8s" %
              ("section", "case", "side", "runs", "median", "min", "max", "files/s", "MB/s"))
        for row in side_rows:
            print("%-9s %-11s %-10s %5d %11s %11s %11s %10s %8s" % (
                row["section"], row["case"], row["side"], row["runs"],
                self.format_value(row["median"], row["unit"]), self.format_value(row["min"], row["unit"]),
                self.format_value(row["max"], row["unit"]),
                "%.0f" % row["files_per_s"] if row["files_per_s"] != "" else "",
                "%.1f" % row["mb_per_s"] if row["mb_per_s"] != "" else ""))
        print()
        print("%-18s %-36s %-16s %11s %11s %7s %6s %4s" %
              ("benchmark", "ours", "reference", "ours", "reference", "ratio", "goal", "met"))
        for row in ratio_rows:
            print("%-18s %-36s %-16s %11s %11s %6.2fx %6s %4s" % (
                row["benchmark"], row["ours"], row["reference"], self.format_value(row["ours_median"], row["unit"]),
                self.format_value(row["reference_median"], row["unit"]), row["ratio"],
                "-" if row["goal"] is None else "<=%.1f" % row["goal"], row["met"] or "-"))
        if self.phases:
            print()
            print("where the time goes (one profiled run per case)")
            for section, case, phase, calls, seconds in self.phases:
                print("  %-8s %-11s %-15s %7s calls %9.3f s" % (section, case, phase, calls, seconds))
        for note in self.notes:
            print("note: " + note)
        print()

    def plot(self, ratio_rows, side_rows, header):
        """bench.png: ratios against their goals (top), median times of every
        side of the copy and removal benchmarks (bottom)."""
        ratios = os.path.join(self.out, "ratios.dat")
        with open(ratios, "w") as handle:
            for row in ratio_rows:
                short = lambda name: SHORT_NAMES.get(name, name)
                label = "%s\\n%s\\nvs %s" % (short(row["benchmark"]), short(row["ours"]), short(row["reference"]))
                handle.write('"%s" %.4f %s\n' % (label, row["ratio"], "NaN" if row["goal"] is None else row["goal"]))
        times = os.path.join(self.out, "times.dat")
        medians = {(r["section"], r["case"], r["side"]): r["median"] for r in side_rows}
        time_rows = 0
        with open(times, "w") as handle:
            handle.write("# group, ours, platform tool, host tool (median seconds)\n")
            for section, sides in (("copy", ("copytree", "xcopy", "cp")), ("removal", ("deletetree", "rd", "rm"))):
                for case in ("large", "many-small"):
                    values = [medians.get((section, case, side)) for side in sides]
                    if any(value is None for value in values):
                        continue
                    handle.write('"%s %s" %s\n' % (section, case, " ".join("%.4f" % v for v in values)))
                    time_rows += 1
        terminal = self.png_terminal()
        script = """
set terminal {terminal} noenhanced size 1500,{height} {font}
set output '{png}'
set multiplot layout {panels},1 title "{title}"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.8 border -1
set boxwidth 0.9
set grid ytics
set key top left
set xtics font ",8" nomirror
set bmargin 5
set ylabel "ratio ours / reference (log scale)"
set logscale y
set yrange [0.1:*]
plot '{ratios}' using 2:xtic(1) title "ratio (median / median)" lc rgb "#3b78c4", \\
     '' using 3 title "goal (at most)" lc rgb "#d9822b"
"""
        if time_rows:
            script += """
set bmargin 3
set ylabel "median seconds (log scale)"
set yrange [*:*]
set xtics font ",10"
plot '{times}' using 2:xtic(1) title "ours (CopyTree / DeleteTree under Wine)" lc rgb "#3b78c4", \\
     '' using 3 title "Wine tool (xcopy / rd /s /q)" lc rgb "#7f7f7f", \\
     '' using 4 title "host tool (cp -a / rm -rf)" lc rgb "#59a14f"
"""
        script += "unset multiplot\n"
        script = script.format(terminal=terminal, font="font 'DejaVu Sans,10'" if terminal == "pngcairo" else "",
                               panels=2 if time_rows else 1, height=1100 if time_rows else 600,
                               png=os.path.join(self.out, "bench.png"), title=header.replace('"', "'"),
                               ratios=ratios, times=times)
        script_path = os.path.join(self.out, "bench.gnuplot")
        with open(script_path, "w") as handle:
            handle.write(script)
        done = subprocess.run(["gnuplot", script_path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError("gnuplot: " + done.stderr.strip())

    @staticmethod
    def png_terminal():
        listed = subprocess.run(["gnuplot", "-e", "set terminal"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=30).stdout
        names = {line.split()[0] for line in listed.splitlines() if line.strip()}
        if "pngcairo" in names:
            return "pngcairo"
        if "png" in names:
            return "png"
        raise RuntimeError("gnuplot has neither the pngcairo nor the png terminal")


def machine_text():
    cores = os.cpu_count()
    try:
        wine = subprocess.run(["wine", "--version"], stdout=subprocess.PIPE, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        wine = "wine ?"
    distro = "Linux"
    try:
        with open("/etc/os-release") as handle:
            for line in handle:
                if line.startswith("PRETTY_NAME="):
                    distro = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    load = os.getloadavg()[0]
    return "%d cores, %s, %s, load %.1f" % (cores, wine, distro, load)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--runs", type=int, default=3, help="rounds of the copy and removal benchmarks")
    parser.add_argument("--quick-runs", type=int, default=5, help="rounds of the service and window benchmarks")
    parser.add_argument("--budget", type=float, default=450,
                        help="seconds for all measurements; rounds that would not fit are left out")
    parser.add_argument("--only", nargs="*", default=["copy", "removal", "service", "window", "responsive", "peer",
                                                      "transaction", "size"])
    parser.add_argument("--profile", action="store_true",
                        help="also one phase-profiled copy and removal per case, and the first window's "
                             "phases (phases.csv)")
    parser.add_argument("--out", help="folder for the results (default: BUILD_DIR/bench)")
    args = parser.parse_args(argv)

    out = args.out or os.path.join(args.build_dir, "bench")
    os.makedirs(out, exist_ok=True)
    runner = CRunner(args.build_dir, out, args.runs, args.quick_runs, args.budget)
    load_before = os.getloadavg()[0]
    # The trees and the stand-in only for the sections that use them.
    cases = runner.make_trees() if {"copy", "removal", "peer", "transaction"} & set(args.only) or args.profile else []
    uses_standin = bool({"service", "window", "responsive"} & set(args.only))
    if uses_standin:
        runner.standin("start")
    try:
        if "copy" in args.only:
            runner.bench_copy(cases)
        if "removal" in args.only:
            runner.bench_removal(cases)
        if "service" in args.only:
            runner.bench_service()
        if "peer" in args.only:
            runner.bench_peer(cases)
        elif "window" in args.only:
            # The first window's peer side needs only the small product's wizard.
            runner.peer_wizard = runner.make_peer_package("small")[1]["wizard"]
        if "window" in args.only:
            runner.bench_window()
        if "transaction" in args.only:
            runner.bench_transaction(cases)
        if "responsive" in args.only:
            runner.bench_responsive()
        if "size" in args.only:
            runner.bench_size()
        if args.profile:
            runner.profile(cases)
            runner.window_phases(args.quick_runs)
    finally:
        if uses_standin:
            runner.standin("stop")
        runner.remove(runner.work)
    header = "Benchmarks %s on %s (%s); load before %.1f, after %.1f" % (
        datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), platform.node() or "this machine", machine_text(),
        load_before, os.getloadavg()[0])
    side_rows = runner.side_rows()
    ratio_rows = runner.ratio_rows()
    runner.write_csv(side_rows, ratio_rows)
    runner.print_tables(side_rows, ratio_rows, header)
    print(runner.package_size())
    if ratio_rows:
        runner.plot(ratio_rows, side_rows, header)
    log("wrote %s: bench.csv, ratios.csv, runs.log%s%s (%.0f s)" % (
        out, ", phases.csv" if runner.phases else "", ", bench.png" if ratio_rows else "",
        time.monotonic() - runner.started))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
