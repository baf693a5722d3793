#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers
"""Fails when a translation misses a text of the program.

check_translations.py LUPDATE SOURCE_FOLDER TS_FILE... -- LUPDATE_OPTIONS...

For each .ts file, lupdate reads the sources into a copy of it, as the
cyclora_update_translations target does into the file itself. The check fails
when that copy holds a text the file does not (a new text nobody translated),
an entry marked unfinished or one whose translation is empty, or when lupdate
warns about a translatable text it could not place (a context the program
would not find at run time)."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def messages(path):
    """(context, source) -> (translation type, [texts]) for every live entry."""
    entries = {}
    for context in ElementTree.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "unfinished"
            if kind in ("vanished", "obsolete"):
                continue
            forms = [form.text or "" for form in translation.iter("numerusform")] if translation is not None else []
            if translation is not None and not forms:
                forms = [translation.text or ""]
            entries[(name, message.findtext("source"))] = (kind, forms)
    return entries


def check(lupdate, sources, ts_file, options):
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        copy = pathlib.Path(folder) / ts_file.name
        shutil.copyfile(ts_file, copy)
        run = subprocess.run([lupdate, *options, str(sources), "-ts", str(copy)],
                             capture_output=True, text=True, check=False)
        report = (run.stdout + run.stderr).strip()
        print(report)
        if run.returncode != 0:
            return [f"lupdate failed ({run.returncode})"]
        for line in report.splitlines():
            if "warning" in line.lower() or "lacks Q_OBJECT" in line or "Cannot invoke tr()" in line:
                faults.append(f"lupdate: {line.strip()}")
        committed = messages(ts_file)
        updated = messages(copy)
    for key, (kind, forms) in sorted(updated.items()):
        context, source = key
        where = f"{ts_file.name}: [{context}] {source!r}"
        if key not in committed:
            faults.append(f"{where} is new: run the cyclora_update_translations target and translate it")
        elif kind == "unfinished":
            faults.append(f"{where} is unfinished")
        elif any(not form.strip() for form in forms):
            faults.append(f"{where} has an empty translation")
    stale = sorted(set(committed) - set(updated))
    for context, source in stale:
        print(f"note: {ts_file.name}: [{context}] {source!r} is no longer in the sources")
    print(f"{ts_file.name}: {len(updated)} texts, {len(faults)} fault(s)")
    return faults


def main():
    arguments = sys.argv[1:]
    split = arguments.index("--") if "--" in arguments else len(arguments)
    lupdate, sources, *ts_files = arguments[:split]
    options = arguments[split + 1:]
    faults = []
    for ts_file in ts_files:
        faults += check(lupdate, pathlib.Path(sources), pathlib.Path(ts_file), options)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
