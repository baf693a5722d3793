// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>
#include <QStringList>

// Where the user guide is: installed beside the program's other files, or, for
// a program run from its build folder, in the source tree it was built from.
namespace UserGuide {

inline constexpr char kFileName[] = "user-guide.md";
// The folder the package and `cmake --install` put it in, below the prefix.
inline constexpr char kInstalledFolder[] = "share/doc/cyclora";

// The places looked at, in order: below the prefix the program sits in, the
// system's data folders, then the source tree's docs folder.
QStringList candidates(const QString &applicationDirectory, const QString &sourceDocsFolder);
// The docs folder of the source tree this program was built from.
QString defaultSourceDocsFolder();
// The first candidate that is a readable file; empty when there is none.
QString locate(const QString &applicationDirectory, const QString &sourceDocsFolder = defaultSourceDocsFolder());

} // namespace UserGuide
