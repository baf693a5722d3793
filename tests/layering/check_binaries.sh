#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers
# Fails when a program built on the widget-free layers loads a widget, plot or
# sound library, or the desktop's secret store (a lab server has no desktop), or
# when the probe cannot do its work without them.
# Usage: check_binaries.sh PROBE LIBRARY_FILE [PROGRAM...]
set -euo pipefail
probe=$1
library=$2
shift 2

status=0
for program in "$probe" "$@"; do
    loaded=$(ldd "$program")
    if grep -Ei 'libQt5(Widgets|Gui)|libqwt|phonon|keychain' <<<"$loaded"; then
        echo "FAIL: $program loads the libraries above"
        status=1
    else
        echo "ok: $program loads no widget, plot, sound or secret-store library"
    fi
done

output=$(QT_QPA_PLATFORM=offscreen "$probe" "$library")
echo "$output"
if ! grep -Eq '^protocols: [1-9]' <<<"$output" || ! grep -Eq '^machines: [0-9]+$' <<<"$output"; then
    echo "FAIL: the probe did not read the library and look for machines"
    status=1
fi
exit $status
