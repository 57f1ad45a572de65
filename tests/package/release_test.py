"""The signed release, as a user and a distributor check it: every binary's
Authenticode signature verifies against the authority that issued the signing
certificate and fails once a byte changes, signing at a fixed time and
attaching a detached signature give the same bytes, and the zips and
SHA256SUMS hold exactly the package.

The release is the one tests/package/signed-release.sh made (ctest fixture
signed_release). Run by ctest (ReleaseSigningTest) with TAVRIN_RELEASE_SCRATCH,
TAVRIN_PACKAGE_DIR (the unsigned package of the build tree) and
TAVRIN_SOURCE_DIR in the environment.
"""

import datetime
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

SCRATCH = os.environ.get("TAVRIN_RELEASE_SCRATCH", "")
UNSIGNED = os.environ.get("TAVRIN_PACKAGE_DIR", "")
SOURCE = os.environ.get("TAVRIN_SOURCE_DIR", "")
CERTS = os.path.join(SCRATCH, "certs")
RELEASE_PACKAGE = os.path.join(SCRATCH, "build", "package")
DIST = os.path.join(SCRATCH, "dist")
SIGN_PE = os.path.join(SOURCE, "scripts", "lib", "sign-pe")

# The setup's own binaries, which every release signs.
SETUP_BINARIES = ("Install.exe", "XCGUI.dll", "Ventaro/UnInstall.exe", "Ventaro/XCGUI.dll")
# Those whose unsigned bytes do not depend on the signing of others: the
# payload, and the top XCGUI.dll (Install.exe embeds what the payload became).
PAYLOAD_BINARIES = ("XCGUI.dll", "Ventaro/UnInstall.exe", "Ventaro/XCGUI.dll")


def run(arguments, environment=None, expect_success=True):
    done = subprocess.run(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=120, env=environment)
    if expect_success and done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(arguments), done.returncode, done.stdout))
    return done


def verify(path):
    return run(["osslsigncode", "verify", "-CAfile", os.path.join(CERTS, "ca.pem"), "-in", path],
               expect_success=False)


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def commit_time():
    return int(run(["git", "-C", SOURCE, "log", "-1", "--format=%ct"]).stdout.strip())


def product_version():
    with open(os.path.join(SOURCE, "resources", "ProductInfo.h"), encoding="utf-8") as handle:
        text = handle.read()
    return ".".join(re.search(r"^#define TAVRIN_VERSION_%s\s+(\d+)$" % part, text, re.M).group(1)
                    for part in ("MAJOR", "MINOR", "PATCH", "BUILD"))


def pe_files(folder):
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            if name.lower().endswith((".exe", ".dll")):
                found.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return sorted(found)


def all_files(folder):
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), folder).replace(os.sep, "/"))
    return sorted(found)


def signing_environment(**settings):
    environment = {key: value for key, value in os.environ.items()
                   if not key.startswith("TAVRIN_") and key != "SOURCE_DATE_EPOCH"}
    environment.update(settings)
    return environment


def pfx_environment(signing_time):
    return signing_environment(TAVRIN_SIGN_PFX=os.path.join(CERTS, "signer.pfx"),
                               TAVRIN_SIGN_PASSWORD_FILE=os.path.join(CERTS, "password.txt"),
                               SOURCE_DATE_EPOCH=str(signing_time))


def code_offset(path):
    """File offset of the middle of the first section that holds code."""
    data = read(path)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, header + 6)
    table = header + 24 + optional_size
    for index in range(sections):
        raw_size, raw_offset = struct.unpack_from("<II", data, table + 40 * index + 16)
        characteristics = struct.unpack_from("<I", data, table + 40 * index + 36)[0]
        if characteristics & 0x20:  # IMAGE_SCN_CNT_CODE
            return raw_offset + raw_size // 2
    raise AssertionError("%s has no code section" % path)


def time_stamp_offset(path):
    return struct.unpack_from("<I", read(path), 0x3C)[0] + 8


def certificate_table(path):
    """(offset, size) of the attached signature."""
    data = read(path)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<II", data, header + 24 + 96 + 8 * 4)


class ReleaseSigningTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="tavrin-release-test.")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def test_every_binary_of_the_release_verifies_against_the_issuing_authority(self):
        signed = pe_files(RELEASE_PACKAGE)
        for binary in SETUP_BINARIES:
            self.assertIn(binary, signed)
        expected_time = datetime.datetime.fromtimestamp(commit_time(), datetime.timezone.utc)
        for binary in signed:
            with self.subTest(binary=binary):
                result = verify(os.path.join(RELEASE_PACKAGE, binary))
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertIn("Signature verification: ok", result.stdout)
                self.assertRegex(result.stdout, r"Message digest algorithm\s*: SHA256")
                self.assertIn("Signing time: %s" % expected_time.strftime("%b %e %H:%M:%S %Y GMT"),
                              result.stdout)

    def test_the_unsigned_build_does_not_verify(self):
        for binary in SETUP_BINARIES:
            with self.subTest(binary=binary):
                self.assertNotEqual(verify(os.path.join(UNSIGNED, binary)).returncode, 0)

    def test_one_changed_byte_fails_the_check(self):
        places = (
            ("code", code_offset),
            ("header time stamp", time_stamp_offset),
            ("signature", lambda path: sum(certificate_table(path)) - 64),
        )
        for binary in SETUP_BINARIES:
            original = os.path.join(RELEASE_PACKAGE, binary)
            for place, offset_of in places:
                with self.subTest(binary=binary, place=place):
                    copy = os.path.join(self.scratch, "changed-" + os.path.basename(binary))
                    data = bytearray(read(original))
                    data[offset_of(original)] ^= 0x01
                    with open(copy, "wb") as handle:
                        handle.write(data)
                    self.assertNotEqual(verify(copy).returncode, 0, "%s still verifies" % place)

    def test_signing_twice_at_a_fixed_time_gives_identical_bytes(self):
        fixed_time = commit_time()
        results = []
        for attempt, signing_time in enumerate((fixed_time, fixed_time, fixed_time + 86400)):
            copy = os.path.join(self.scratch, "%d-Install.exe" % attempt)
            shutil.copyfile(os.path.join(UNSIGNED, "Install.exe"), copy)
            run([SIGN_PE, copy], pfx_environment(signing_time))
            self.assertEqual(verify(copy).returncode, 0)
            results.append(read(copy))
        self.assertEqual(hashlib.sha256(results[0]).hexdigest(), hashlib.sha256(results[1]).hexdigest())
        # The time is part of what is signed: fixing it is what makes the two equal.
        self.assertNotEqual(results[0], results[2])

    def test_an_attached_detached_signature_gives_the_signed_bytes(self):
        signatures = os.path.join(self.scratch, "signatures")
        signed = os.path.join(self.scratch, "publisher", "Install.exe")
        os.makedirs(os.path.dirname(signed))
        shutil.copyfile(os.path.join(UNSIGNED, "Install.exe"), signed)
        environment = pfx_environment(commit_time())
        environment["TAVRIN_WRITE_SIGNATURES"] = signatures
        run([SIGN_PE, signed], environment)
        detached = os.listdir(signatures)
        self.assertEqual(len(detached), 1)
        unsigned_sha256 = hashlib.sha256(read(os.path.join(UNSIGNED, "Install.exe"))).hexdigest()
        self.assertEqual(detached[0], "Install.exe.%s.sig" % unsigned_sha256)

        # A rebuild of the same bytes, elsewhere: the signature fits.
        attached = os.path.join(self.scratch, "rebuilt", "Install.exe")
        os.makedirs(os.path.dirname(attached))
        shutil.copyfile(os.path.join(UNSIGNED, "Install.exe"), attached)
        run([SIGN_PE, attached], signing_environment(TAVRIN_ATTACH_SIGNATURES=signatures,
                                                     TAVRIN_SIGN_CA_FILE=os.path.join(CERTS, "ca.pem")))
        self.assertEqual(read(attached), read(signed))

    def test_the_published_signatures_turn_a_rebuild_into_the_release(self):
        signatures = os.path.join(self.scratch, "published")
        with zipfile.ZipFile(os.path.join(DIST, "TavrinIP-%s-signatures.zip" % product_version())) as archive:
            archive.extractall(signatures)
        folder = os.path.join(signatures, "TavrinIP-%s-signatures" % product_version())
        # The build tree's package is a rebuild of the same commit in another
        # folder: its payload has the release's bytes from before signing.
        for binary in PAYLOAD_BINARIES:
            with self.subTest(binary=binary):
                rebuilt = os.path.join(self.scratch, "rebuilt", binary)
                os.makedirs(os.path.dirname(rebuilt), exist_ok=True)
                shutil.copyfile(os.path.join(UNSIGNED, binary), rebuilt)
                run([SIGN_PE, rebuilt], signing_environment(TAVRIN_ATTACH_SIGNATURES=folder,
                                                            TAVRIN_SIGN_CA_FILE=os.path.join(CERTS, "ca.pem")))
                self.assertEqual(read(rebuilt), read(os.path.join(RELEASE_PACKAGE, binary)))

    def test_a_signature_is_not_attached_to_other_bytes(self):
        signatures = os.path.join(self.scratch, "signatures")
        source = os.path.join(self.scratch, "XCGUI.dll")
        shutil.copyfile(os.path.join(UNSIGNED, "XCGUI.dll"), source)
        environment = pfx_environment(commit_time())
        environment["TAVRIN_WRITE_SIGNATURES"] = signatures
        run([SIGN_PE, source], environment)
        # Another file under the same name: no signature was made for its bytes.
        other = os.path.join(self.scratch, "other", "XCGUI.dll")
        os.makedirs(os.path.dirname(other))
        shutil.copyfile(os.path.join(UNSIGNED, "Ventaro", "UnInstall.exe"), other)
        before = read(other)
        attach = signing_environment(TAVRIN_ATTACH_SIGNATURES=signatures,
                                     TAVRIN_SIGN_CA_FILE=os.path.join(CERTS, "ca.pem"))
        self.assertNotEqual(run([SIGN_PE, other], attach, expect_success=False).returncode, 0)
        self.assertEqual(read(other), before)
        # Even renamed to fit those bytes, the signature does not fit them.
        (signature,) = os.listdir(signatures)
        os.rename(os.path.join(signatures, signature), os.path.join(
            signatures, "XCGUI.dll.%s.sig" % hashlib.sha256(before).hexdigest()))
        self.assertNotEqual(run([SIGN_PE, other], attach, expect_success=False).returncode, 0)
        self.assertEqual(read(other), before)

    def test_the_zips_hold_the_package_and_its_debug_files_with_fixed_times(self):
        version = product_version()
        expected_time = datetime.datetime.fromtimestamp(commit_time(), datetime.timezone.utc).timetuple()[:6]
        expected_time = expected_time[:5] + (expected_time[5] - expected_time[5] % 2,)
        cases = (
            ("TavrinIP-%s-setup.zip" % version, "TavrinIP-%s" % version, RELEASE_PACKAGE),
            ("TavrinIP-%s-debug.zip" % version, "TavrinIP-%s-debug" % version,
             os.path.join(SCRATCH, "build", "package-debug")),
        )
        for name, top, folder in cases:
            with self.subTest(zip=name), zipfile.ZipFile(os.path.join(DIST, name)) as archive:
                members = archive.infolist()
                names = [member.filename for member in members]
                self.assertEqual(names, ["%s/%s" % (top, relative) for relative in all_files(folder)])
                for member in members:
                    self.assertEqual(member.date_time, expected_time, member.filename)
                    relative = member.filename[len(top) + 1:]
                    self.assertEqual(archive.read(member), read(os.path.join(folder, relative)), relative)
        with zipfile.ZipFile(os.path.join(DIST, "TavrinIP-%s-debug.zip" % version)) as archive:
            debug_files = set(archive.namelist())
        for binary in pe_files(RELEASE_PACKAGE):
            self.assertIn("TavrinIP-%s-debug/%s.debug" % (version, binary), debug_files)

    def test_sha256sums_checks_the_downloads_and_the_unpacked_package(self):
        version = product_version()
        download = os.path.join(self.scratch, "download")
        shutil.copytree(DIST, download)
        with zipfile.ZipFile(os.path.join(download, "TavrinIP-%s-setup.zip" % version)) as archive:
            archive.extractall(download)
        result = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=download,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)
        checked = sorted(line.rsplit(": ", 1)[0] for line in result.stdout.splitlines() if line.endswith(": OK"))
        expected = sorted(["TavrinIP-%s/%s" % (version, relative) for relative in all_files(RELEASE_PACKAGE)]
                          + [name for name in os.listdir(DIST) if name.endswith(".zip")])
        self.assertEqual(checked, expected)

        # One changed byte in the unpacked package is reported.
        damaged = os.path.join(download, "TavrinIP-%s" % version, "Install.exe")
        data = bytearray(read(damaged))
        data[len(data) // 2] ^= 0x01
        with open(damaged, "wb") as handle:
            handle.write(data)
        result = subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=download,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=120)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("TavrinIP-%s/Install.exe: FAILED" % version, result.stdout)


if __name__ == "__main__":
    unittest.main()
