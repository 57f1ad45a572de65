"""The shipped binaries against their kept debug files, with the host's
binutils, as a developer reads a crash report: the package holds no debug
information, each binary names its debug file by .gnu_debuglink with the
right checksum, and an address of a known function of the shipped file turns
into that function's source file and line with the debug file alone.

Run by ctest (PackageDebugInfoTest) with TAVRIN_PACKAGE_DIR, TAVRIN_DEBUG_DIR,
TAVRIN_BIN_DIR, TAVRIN_SOURCE_DIR and TAVRIN_TOOL_PREFIX in the environment.
"""

import os
import re
import struct
import subprocess
import unittest
import zlib

PACKAGE = os.environ.get("TAVRIN_PACKAGE_DIR", "")
DEBUG = os.environ.get("TAVRIN_DEBUG_DIR", "")
BIN = os.environ.get("TAVRIN_BIN_DIR", "")
SOURCE = os.environ.get("TAVRIN_SOURCE_DIR", "")
TOOL = os.environ.get("TAVRIN_TOOL_PREFIX", "i686-w64-mingw32-")

# (shipped file in the package, unstripped file in bin/, function, where the
# address comes from, source file that defines the function).
KNOWN_FUNCTIONS = (
    ("Install.exe", "Install.exe", "wWinMain", "symbol", "installer/main.cpp"),
    ("Ventaro/UnInstall.exe", "UnInstall.exe", "wWinMain", "symbol", "uninstaller/main.cpp"),
    ("XCGUI.dll", "XCGUI.dll", "XInitXCGUI", "export", "ui/toolkit/Exports.cpp"),
    ("Ventaro/XCGUI.dll", "XCGUI.dll", "XC_LoadLayout", "export", "ui/toolkit/Exports.cpp"),
)


def tool(name, *arguments):
    done = subprocess.run([TOOL + name] + list(arguments), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("%s%s %s: %s" % (TOOL, name, " ".join(arguments), done.stderr.strip()))
    return done.stdout


def shipped_binaries():
    found = []
    for folder, _, names in os.walk(PACKAGE):
        for name in names:
            if name.lower().endswith((".exe", ".dll")):
                found.append(os.path.relpath(os.path.join(folder, name), PACKAGE))
    return sorted(found)


def section_names(path):
    names = []
    for line in tool("objdump", "-h", path).splitlines():
        words = line.split()
        if len(words) >= 7 and words[0].isdigit():
            names.append(words[1])
    return names


class CPortableExecutable:
    """The few fields of a PE file that map an export to its address."""

    def __init__(self, path):
        with open(path, "rb") as handle:
            self.data = handle.read()
        header = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[header:header + 4] != b"PE\0\0":
            raise AssertionError("%s is not a PE file" % path)
        sections, optional_size = struct.unpack_from("<H12xH", self.data, header + 6)
        optional = header + 24
        if struct.unpack_from("<H", self.data, optional)[0] != 0x10B:
            raise AssertionError("%s is not a 32-bit PE file" % path)
        self.image_base = struct.unpack_from("<I", self.data, optional + 28)[0]
        self.export_rva = struct.unpack_from("<I", self.data, optional + 96)[0]
        self.sections = []
        table = optional + optional_size
        for index in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", self.data, table + 40 * index + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise AssertionError("RVA 0x%x lies in no section" % rva)

    def c_string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def export_address(self, name):
        """Virtual address (image base + RVA) of the export `name`."""
        directory = self.offset(self.export_rva)
        functions, names, function_table, name_table, ordinal_table = struct.unpack_from(
            "<IIIII", self.data, directory + 20)
        for index in range(names):
            name_rva = struct.unpack_from("<I", self.data, self.offset(name_table) + 4 * index)[0]
            if self.c_string(name_rva) == name:
                ordinal = struct.unpack_from("<H", self.data, self.offset(ordinal_table) + 2 * index)[0]
                rva = struct.unpack_from("<I", self.data, self.offset(function_table) + 4 * ordinal)[0]
                return self.image_base + rva
        raise AssertionError("no export named %s" % name)


def symbol_address(debug_file, function):
    """The function's address from the debug file's symbol table (a shipped
    program keeps none)."""
    for line in tool("nm", debug_file).splitlines():
        words = line.split()
        if len(words) == 3 and words[1] in "Tt" and re.fullmatch(r"_%s(@\d+)?" % re.escape(function), words[2]):
            return int(words[0], 16)
    raise AssertionError("%s has no symbol %s" % (debug_file, function))


def dumped_bytes(text):
    """The bytes of `objdump -s` output (its hex columns; the text column
    follows them after two blanks)."""
    data = b""
    for line in text.splitlines():
        match = re.match(r"^ [0-9a-f]+((?: [0-9a-f]{2,8}){1,4})", line)
        if match:
            data += bytes.fromhex(match.group(1).replace(" ", ""))
    return data


def code_bytes(path, address, length=48):
    data = dumped_bytes(tool("objdump", "-s", "--start-address=0x%x" % address,
                             "--stop-address=0x%x" % (address + length), path))
    if len(data) != length:
        raise AssertionError("%d of %d bytes at 0x%x in %s" % (len(data), length, address, path))
    return data


class PackageDebugInfoTest(unittest.TestCase):
    def test_package_has_binaries(self):
        self.assertTrue(os.path.isdir(PACKAGE), PACKAGE)
        shipped = shipped_binaries()
        for expected in ("Install.exe", os.path.join("Ventaro", "UnInstall.exe"), "XCGUI.dll"):
            self.assertIn(expected, shipped)

    def test_shipped_binaries_carry_no_debug_information_and_no_symbols(self):
        for relative in shipped_binaries():
            with self.subTest(binary=relative):
                path = os.path.join(PACKAGE, relative)
                names = section_names(path)
                self.assertEqual([name for name in names if name.startswith((".debug", ".zdebug", ".stab"))], [])
                self.assertIn(".gnu_debuglink", names)
                self.assertIn("no symbols", tool("objdump", "-t", path))

    def test_debug_link_names_the_kept_file_with_its_checksum(self):
        for relative in shipped_binaries():
            with self.subTest(binary=relative):
                path = os.path.join(PACKAGE, relative)
                debug_file = os.path.join(DEBUG, relative + ".debug")
                self.assertTrue(os.path.isfile(debug_file), debug_file)
                content = dumped_bytes(tool("objdump", "-s", "-j", ".gnu_debuglink", path))
                name_end = content.index(b"\0")
                self.assertEqual(content[:name_end].decode(), os.path.basename(debug_file))
                crc_offset = (name_end + 4) & ~3
                stored_crc = struct.unpack_from("<I", content, crc_offset)[0]
                with open(debug_file, "rb") as handle:
                    self.assertEqual(stored_crc, zlib.crc32(handle.read()) & 0xFFFFFFFF)
                self.assertTrue(any(name.startswith(".debug_info") for name in section_names(debug_file)))

    def test_address_of_known_function_reads_as_its_source_line(self):
        for shipped, unstripped, function, origin, source in KNOWN_FUNCTIONS:
            with self.subTest(binary=shipped, function=function):
                path = os.path.join(PACKAGE, shipped)
                debug_file = os.path.join(DEBUG, shipped + ".debug")
                if origin == "export":
                    address = CPortableExecutable(path).export_address(function)
                else:
                    address = symbol_address(debug_file, function)
                # The shipped code at that address is the build's own.
                self.assertEqual(code_bytes(path, address), code_bytes(os.path.join(BIN, unstripped), address))
                lines = tool("addr2line", "-f", "-C", "-e", debug_file, "0x%x" % address).splitlines()
                self.assertEqual(len(lines), 2, lines)
                # A stdcall function keeps its argument size: wWinMain@16.
                self.assertRegex(lines[0], r"^%s(@\d+)?$" % re.escape(function))
                match = re.fullmatch(r"(.+):(\d+)(?: \(discriminator \d+\))?", lines[1])
                self.assertIsNotNone(match, lines[1])
                self.assertTrue(match.group(1).replace("\\", "/").endswith("/" + source), lines[1])
                with open(os.path.join(SOURCE, source), encoding="utf-8") as handle:
                    defined = handle.read().splitlines()[int(match.group(2)) - 1]
                self.assertIn(function, defined)


if __name__ == "__main__":
    unittest.main()
