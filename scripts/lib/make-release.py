#!/usr/bin/env python3
"""Makes the release of a built package folder for package managers.

The package folder (build/package) is zipped as it ships, and the winget
manifest set and the Chocolatey package files of packaging/ are written with
the release's version, address and SHA-256 filled in:

    make-release.py PACKAGE_DIR OUT_DIR [--url-base URL]

OUT_DIR receives TavrinIP-<version>-setup.zip, winget/<the three manifests>
and chocolatey/ (the package description and tools/*.ps1). The zip is the same bytes for
the same package: entries sorted, times fixed.
"""
import argparse
import hashlib
import os
import re
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_URL_BASE = "https://download.tavrinip.example/releases/"
FIXED_TIME = (2026, 1, 1, 0, 0, 0)


def product_version():
    """The four-part version of resources/ProductInfo.h."""
    with open(os.path.join(ROOT, "resources", "ProductInfo.h"), encoding="utf-8") as header:
        text = header.read()
    parts = []
    for name in ("MAJOR", "MINOR", "PATCH", "BUILD"):
        match = re.search(r"#define\s+TAVRIN_VERSION_%s\s+(\d+)" % name, text)
        if not match:
            raise SystemExit("ProductInfo.h has no TAVRIN_VERSION_%s" % name)
        parts.append(match.group(1))
    return ".".join(parts)


def zip_package(package_dir, zip_path):
    files = []
    for folder, _, names in os.walk(package_dir):
        for name in names:
            full = os.path.join(folder, name)
            files.append(os.path.relpath(full, package_dir).replace(os.sep, "/"))
    if "Install.exe" not in files:
        raise SystemExit("%s holds no Install.exe" % package_dir)
    with zipfile.ZipFile(zip_path, "w", zipfile.ZIP_DEFLATED) as archive:
        for relative in sorted(files):
            info = zipfile.ZipInfo(relative, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(package_dir, relative), "rb") as source:
                archive.writestr(info, source.read())
    digest = hashlib.sha256()
    with open(zip_path, "rb") as archive:
        for block in iter(lambda: archive.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest().upper()


# Files whose name the format fixes are kept under a name that says what they
# hold, and written under the format's name.
OUTPUT_NAMES = {"tavrinip.package.xml": "tavrinip.nuspec"}


def fill(template_path, out_path, values):
    with open(template_path, encoding="utf-8") as template:
        text = template.read()
    for key, value in values.items():
        text = text.replace("@%s@" % key, value)
    left = re.findall(r"@[A-Z0-9_]+@", text)
    if left:
        raise SystemExit("%s: no value for %s" % (template_path, ", ".join(sorted(set(left)))))
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("package_dir")
    parser.add_argument("out_dir")
    parser.add_argument("--url-base", default=DEFAULT_URL_BASE)
    args = parser.parse_args(argv)

    version = product_version()
    os.makedirs(args.out_dir, exist_ok=True)
    zip_name = "TavrinIP-%s-setup.zip" % version
    sha256 = zip_package(args.package_dir, os.path.join(args.out_dir, zip_name))
    values = {"VERSION": version, "URL": args.url_base + zip_name, "SHA256": sha256}

    packaging = os.path.join(ROOT, "packaging")
    for folder, _, names in os.walk(packaging):
        for name in sorted(names):
            template = os.path.join(folder, name)
            relative = os.path.relpath(os.path.join(folder, OUTPUT_NAMES.get(name, name)), packaging)
            fill(template, os.path.join(args.out_dir, relative), values)
    print("%s  %s" % (sha256, zip_name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
