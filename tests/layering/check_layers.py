#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers
"""Fails when a widget-free layer includes a header of a layer above it, or a
widget, plot or sound library; when yaml-cpp is included anywhere outside the
library layer; when a window folder includes the application's top (ui/app);
or when the shared widget pieces (ui/common) include a window folder. Run with
the source folder (src/) as argument."""
import pathlib
import re
import sys

# Folder: the folders of our own headers it may include.
ALLOWED = {
    "protocol": {"protocol", "device/Pcr.pb.h", "CycloraVersion.h"},
    "library": {"library", "protocol", "device/Pcr.pb.h", "CycloraVersion.h"},
    "device": {"protocol", "device", "CycloraVersion.h"},
    "record": {"library", "protocol", "record", "CycloraVersion.h"},
    "run": {"library", "protocol", "device", "record", "run", "CycloraVersion.h"},
    "lab": {"library", "protocol", "record", "lab", "CycloraVersion.h"},
    "labservice": {"library", "protocol", "record", "lab", "labservice", "CycloraVersion.h"},
    "labservice/app": {"library", "protocol", "record", "lab", "labservice", "CycloraVersion.h"},
}
# Headers no widget-free layer may include, however it reaches them.
FORBIDDEN_SYSTEM = re.compile(r"^(Q(Widget|Dialog|MainWindow|MessageBox|Label|PushButton|ToolButton|Application)"
                              r"|QtWidgets/|QtGui/|qwt|phonon/|hidapi)", re.IGNORECASE)
# The one file of the device layer that speaks to hidapi.
HIDAPI_ALLOWED = {"device/HidapiTransport.cpp", "device/HidapiTransport.h"}
# Headers of a library that only one layer links.
LAYER_ONLY = {"mosquitto.h": "lab", "httplib.h": "labservice"}

# The library file's YAML is read and written in the library layer alone; every
# other folder goes through its functions and gets their error text.
YAML_FOLDER = "library"
YAML = re.compile(r"^yaml-cpp/", re.IGNORECASE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# The widget folders below the application's top. A form (.ui) names the header
# of each custom widget it holds, which uic turns into an include.
WIDGET_FOLDERS = ["ui/common", "ui/device", "ui/library", "ui/editors", "ui/monitor", "ui/history"]
FORM_HEADER = re.compile(r"<header>([^<]+)</header>")


def allowed_own(folder, header):
    for prefix in ALLOWED[folder]:
        if header == prefix or header.startswith(prefix + "/"):
            return True
    return False


def includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1), match.group(2)


def sources(src):
    return sorted(path for path in src.rglob("*") if path.suffix in (".h", ".cpp"))


def own_includes(path):
    """(line number, header) of each of our own headers a source or form includes."""
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if path.suffix == ".ui":
            for header in FORM_HEADER.findall(line):
                yield number, header.strip()
            continue
        match = INCLUDE.match(line)
        if match and match.group(1) == '"':
            yield number, match.group(2)


def widget_faults(src):
    faults = []
    for folder in WIDGET_FOLDERS:
        for path in sorted((src / folder).glob("*")):
            if path.suffix not in (".h", ".cpp", ".ui"):
                continue
            relative = path.relative_to(src).as_posix()
            for number, header in own_includes(path):
                where = f"{relative}:{number}: {header}"
                if header.startswith("ui/app/"):
                    faults.append(f"{where} reaches up into the application's top")
                elif folder == "ui/common" and header.startswith("ui/") and not header.startswith("ui/common/"):
                    faults.append(f"{where} makes a shared widget piece depend on a window folder")
    return faults


def main():
    src = pathlib.Path(sys.argv[1])
    faults = widget_faults(src)
    for path in sources(src):
        relative = path.relative_to(src).as_posix()
        if relative.split("/")[0] == YAML_FOLDER:
            continue
        for number, quote, header in includes(path):
            if quote == "<" and YAML.match(header):
                faults.append(f"{relative}:{number}: {header} belongs to the {YAML_FOLDER} layer alone")
    for folder in ALLOWED:
        for path in sorted((src / folder).glob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            relative = path.relative_to(src).as_posix()
            for number, quote, header in includes(path):
                where = f"{relative}:{number}: {header}"
                if quote == '"' and not allowed_own(folder, header):
                    faults.append(f"{where} reaches above the {folder} layer")
                if quote == "<" and header in LAYER_ONLY and LAYER_ONLY[header] != folder.split("/")[0]:
                    faults.append(f"{where} is not for the {folder} layer")
                if quote == "<" and FORBIDDEN_SYSTEM.match(header):
                    if header.lower().startswith("hidapi") and relative in HIDAPI_ALLOWED:
                        continue
                    faults.append(f"{where} is not for the {folder} layer")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} include(s) across layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
