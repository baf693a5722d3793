#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers
"""A file manager opens library files with Cyclora: shared-mime-info gives
*.plf the library's type, and the desktop entry, valid, takes that type and
passes the file on to the program.

usage: check_library_type.py MIME_XML DESKTOP_ENTRY MIME_TYPE"""

import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    mime_xml, desktop_entry, mime_type = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as data:
        packages = Path(data, "mime", "packages")
        packages.mkdir(parents=True)
        (packages / "cyclora.xml").write_bytes(Path(mime_xml).read_bytes())
        subprocess.run(["update-mime-database", str(Path(data, "mime"))], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        globs = Path(data, "mime", "globs2").read_text().splitlines()
        if not any(line.split(":")[1:] == [mime_type, "*.plf"] for line in globs):
            failures.append(f"*.plf is not given {mime_type}: {globs}")

    validate = subprocess.run(["desktop-file-validate", desktop_entry], capture_output=True, text=True)
    if validate.returncode != 0 or validate.stdout.strip():
        failures.append("desktop-file-validate: " + validate.stdout + validate.stderr)
    entry = dict(line.split("=", 1) for line in Path(desktop_entry).read_text().splitlines() if "=" in line)
    if mime_type not in entry.get("MimeType", "").split(";"):
        failures.append(f"the desktop entry does not take {mime_type}: {entry.get('MimeType')}")
    if not entry.get("Exec", "").endswith(" %f"):
        failures.append(f"the desktop entry does not pass the file on: {entry.get('Exec')}")

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
