"""The package managers' files of packaging/, as scripts/lib/make-release.py
writes them for the built package: well-formed YAML and XML, the fields the
winget manifest schema 1.6.0 requires with its patterns, and the switches and
exit codes that the setup programs really have (system/SetupExitCode.h).

No schema of either format ships with Debian 12 or installs from npm, so the
rules below are the schema's, transcribed; see the README.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import yaml

SOURCE = os.environ.get("TAVRIN_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE = os.environ.get("TAVRIN_PACKAGE_DIR", "")

# winget manifest schema 1.6.0: the identifier and SHA-256 patterns, the
# fields each manifest type requires, and the return responses it allows.
IDENTIFIER = re.compile(r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$')
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")
VERSION = re.compile(r'^[^\\/:\*\?"<>\|\x01-\x1f]+$')
REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
RETURN_RESPONSES = {
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
    "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
    "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
    "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom",
}
INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"}


def exit_codes():
    """Name -> value of the SetupExitCode enum, read from its header."""
    with open(os.path.join(SOURCE, "system", "SetupExitCode.h"), encoding="utf-8") as header:
        return {name: int(value) for name, value in re.findall(r"^\s*(\w+)\s*=\s*(\d+),", header.read(), re.M)}


class ReleaseFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(os.path.join(PACKAGE, "Install.exe")):
            raise RuntimeError("no built package at TAVRIN_PACKAGE_DIR: build first")
        cls.out = tempfile.mkdtemp(prefix="tavrin-release-")
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "lib", "make-release.py"), PACKAGE, cls.out],
                       check=True, stdout=subprocess.DEVNULL)
        cls.zips = [name for name in os.listdir(cls.out) if name.endswith(".zip")]
        cls.manifests = {}
        for name in os.listdir(os.path.join(cls.out, "winget")):
            with open(os.path.join(cls.out, "winget", name), encoding="utf-8") as manifest:
                document = yaml.safe_load(manifest)
            cls.manifests[document["ManifestType"]] = document

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.out], check=False)

    def read(self, *relative):
        with open(os.path.join(self.out, *relative), encoding="utf-8") as text:
            return text.read()

    def test_the_zip_is_the_package_and_its_checksum_is_in_every_file(self):
        self.assertEqual(len(self.zips), 1)
        with open(os.path.join(self.out, self.zips[0]), "rb") as archive:
            digest = hashlib.sha256(archive.read()).hexdigest()
        installer = self.manifests["installer"]["Installers"][0]
        self.assertEqual(installer["InstallerSha256"].lower(), digest)
        self.assertTrue(installer["InstallerUrl"].endswith("/" + self.zips[0]))
        for script in ("chocolateyInstall.ps1",):
            text = self.read("chocolatey", "tools", script)
            self.assertIn(digest.upper(), text)
            self.assertIn(installer["InstallerUrl"], text)
        import zipfile
        with zipfile.ZipFile(os.path.join(self.out, self.zips[0])) as archive:
            names = set(archive.namelist())
        self.assertIn("Install.exe", names)
        self.assertIn("XCGUI.dll", names)
        self.assertIn("Ventaro/UnInstall.exe", names)

    def test_the_winget_manifests_have_what_the_schema_requires(self):
        self.assertEqual(set(self.manifests), set(REQUIRED))
        identifiers = {document["PackageIdentifier"] for document in self.manifests.values()}
        versions = {document["PackageVersion"] for document in self.manifests.values()}
        self.assertEqual(len(identifiers), 1)
        self.assertEqual(len(versions), 1)
        self.assertRegex(identifiers.pop(), IDENTIFIER)
        version = versions.pop()
        self.assertIsInstance(version, str)
        self.assertRegex(version, VERSION)
        for kind, document in self.manifests.items():
            for field in REQUIRED[kind]:
                self.assertIn(field, document, "%s manifest lacks %s" % (kind, field))
            self.assertEqual(document["ManifestVersion"], "1.6.0")
        self.assertEqual(self.manifests["version"]["DefaultLocale"], self.manifests["defaultLocale"]["PackageLocale"])
        installer = self.manifests["installer"]
        self.assertIn(installer["InstallerType"], INSTALLER_TYPES)
        self.assertEqual(installer["NestedInstallerType"], "exe")
        self.assertEqual([entry["RelativeFilePath"] for entry in installer["NestedInstallerFiles"]], ["Install.exe"])
        for entry in installer["Installers"]:
            self.assertIn(entry["Architecture"], {"x86", "x64", "arm", "arm64", "neutral"})
            self.assertRegex(entry["InstallerSha256"], SHA256)
            self.assertRegex(entry["InstallerUrl"], r"^https://")

    def test_the_switches_and_exit_codes_are_the_setups_own(self):
        installer = self.manifests["installer"]
        self.assertEqual(installer["InstallerSwitches"], {
            "Silent": "/S", "SilentWithProgress": "/P", "InstallLocation": "/D=<INSTALLPATH>", "Log": "/LOG=<LOGPATH>"})
        codes = exit_codes()
        self.assertEqual(installer["InstallerSuccessCodes"], [codes["Success"]])
        listed = {}
        for entry in installer["ExpectedReturnCodes"]:
            self.assertIn(entry["ReturnResponse"], RETURN_RESPONSES)
            listed[entry["InstallerReturnCode"]] = entry["ReturnResponse"]
        # Every failure code the programs can give, and no other.
        self.assertEqual(set(listed), {value for name, value in codes.items() if name != "Success"})
        self.assertEqual(listed[codes["UserCancelled"]], "cancelledByUser")
        self.assertEqual(listed[codes["AnotherSetupRunning"]], "installInProgress")
        self.assertEqual(listed[codes["BadCommandLine"]], "invalidParameter")

    def test_the_chocolatey_files_call_the_switches_and_accept_only_success(self):
        install = self.read("chocolatey", "tools", "chocolateyInstall.ps1")
        uninstall = self.read("chocolatey", "tools", "chocolateyUninstall.ps1")
        self.assertRegex(install, r'\$silentArgs = "/S /LOG=')
        self.assertIn('" /D=', install)
        self.assertIn("Install.exe", install)
        self.assertIn('-SilentArgs "/S /LOG=', uninstall)
        self.assertIn("Get-UninstallRegistryKey -SoftwareName 'TavrinIP'", uninstall)
        for text in (install, uninstall):
            self.assertEqual(re.findall(r"-ValidExitCodes @\(([^)]*)\)", text), ["0"])
            self.assertIsNone(re.search(r"@[A-Z0-9_]+@", text))
            # Balanced braces and parentheses: no PowerShell parser ships with
            # Debian or npm, so this is the extent of the syntax check.
            for opening, closing in ("{}", "()"):
                self.assertEqual(text.count(opening), text.count(closing))
        # The package description, under the name Chocolatey requires.
        description = ElementTree.parse(os.path.join(self.out, "chocolatey", "tavrinip.nuspec")).getroot()
        namespace = {"n": "http://schemas.microsoft.com/packaging/2015/06/nuspec.xsd"}
        for field in ("id", "version", "authors", "description"):
            self.assertTrue(description.findtext("n:metadata/n:%s" % field, namespaces=namespace), field)
        self.assertEqual(description.findtext("n:metadata/n:version", namespaces=namespace),
                         self.manifests["version"]["PackageVersion"])


if __name__ == "__main__":
    unittest.main()
