#!/usr/bin/env python3
"""The payload manifest generator (scripts/lib/payload-manifest.py) on small
trees: what it lists and how, what it skips, what stops the build, and that
an unchanged tree leaves the manifest file as it was. Run by ctest on the
build machine (no Wine: the generator runs there during the build)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib",
                         "payload-manifest.py")
# SHA-256 of b"abc" and of no bytes (FIPS 180 examples).
ABC = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"


def write(root, relative, data):
    path = os.path.join(root, *relative.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as target:
        target.write(data)


def run(root, output):
    return subprocess.run([sys.executable, GENERATOR, root, output], capture_output=True, text=True)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.scratch.name, "Ventaro")
        self.output = os.path.join(self.scratch.name, "out", "PayloadManifest.txt")
        os.makedirs(self.root)

    def tearDown(self):
        self.scratch.cleanup()

    def manifest(self):
        result = run(self.root, self.output)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.output, "rb") as source:
            return source.read().decode("utf-8")

    def test_lists_files_in_tree_order_with_oem_files_by_name_and_skips_dot_names(self):
        write(self.root, "TavrinIP.exe", b"abc")
        write(self.root, "data/empty.dat", b"")
        write(self.root, "nordecka.ini", b"channel=1")
        write(self.root, "config/oem_file_name.ini", b"x")
        write(self.root, "说明 文件/read me.txt", b"abc")
        write(self.root, ".hidden", b"not shipped")
        write(self.root, ".cache/state.txt", b"not shipped")
        write(self.root, "data/.config", b"not shipped")
        write(self.root, "InstallTime.txt", b"installtime 1\r\n")
        write(self.root, "data/InstallTime.txt", b"abc")
        write(self.root, "data2.txt", b"abc")
        self.assertEqual(self.manifest(), "\n".join([
            "TavrinIP payload manifest 1",
            "oem config\\oem_file_name.ini",
            f"file {EMPTY} 0 data\\empty.dat",
            f"file {ABC} 3 data\\InstallTime.txt",
            f"file {ABC} 3 data2.txt",
            "oem nordecka.ini",
            f"file {ABC} 3 TavrinIP.exe",
            f"file {ABC} 3 说明 文件\\read me.txt",
            "end 7",
        ]) + "\n")

    def test_an_unchanged_tree_leaves_the_file_alone_and_a_change_rewrites_it(self):
        write(self.root, "a.txt", b"abc")
        self.manifest()
        os.utime(self.output, ns=(1_000_000_000, 1_000_000_000))
        self.manifest()
        self.assertEqual(os.stat(self.output).st_mtime_ns, 1_000_000_000)
        write(self.root, "a.txt", b"")
        self.assertIn(f"file {EMPTY} 0 a.txt", self.manifest())
        self.assertNotEqual(os.stat(self.output).st_mtime_ns, 1_000_000_000)

    def test_names_windows_cannot_hold_stop_the_build(self):
        cases = [
            ("two names for one file on Windows", lambda: (write(self.root, "Data/a.txt", b""),
                                                            write(self.root, "data/A.txt", b"")), "one name"),
            ("a stream", lambda: write(self.root, "a.txt:stream", b""), "not allow"),
            ("a device name", lambda: write(self.root, "data/nul.txt", b""), "device"),
            ("a trailing dot", lambda: write(self.root, "a.", b""), "ending"),
            ("a link", lambda: os.symlink("/etc/hostname", os.path.join(self.root, "host.txt")), "link"),
        ]
        for what, make, message in cases:
            with self.subTest(what):
                for entry in os.listdir(self.root):
                    path = os.path.join(self.root, entry)
                    if os.path.isdir(path) and not os.path.islink(path):
                        shutil.rmtree(path)
                    else:
                        os.remove(path)
                write(self.root, "ok.txt", b"abc")
                make()
                result = run(self.root, self.output)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)

    def test_a_missing_folder_is_an_error(self):
        result = run(os.path.join(self.scratch.name, "nothing"), self.output)
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(self.output))


if __name__ == "__main__":
    unittest.main()
