// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// Small helpers of the tests that read and write library files and look at
// what a library holds.

#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "protocol/TavroProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <yaml-cpp/exceptions.h>

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the bytes as the whole file, making its folder first.
inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QStringList namesIn(const TavroProgramModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.programAt(row).name();
    return names;
}

// The names a library file holds, as a fresh library reads them.
inline QStringList namesInFile(const QString &path)
{
    TavroProgramModel model;
    ProgramExporter::importProgramLibraryFromFile(path, model);
    return namesIn(model);
}

inline TavroProgram namedProgram(const char *name)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.set_protocolname(name);
    return program;
}

// The error text an import raises, or an empty text when it raises nothing.
inline QString importError(const QByteArray &text, TavroProgramModel &model)
{
    try {
        ProgramExporter::importProgramLibraryFromText(text, model);
    } catch (const YAML::Exception &error) {
        return QString::fromStdString(error.what());
    }
    return QString();
}

// A library file of `size` protocols named `prefix` 1 onwards, each with its
// own lid temperature and step time; a few hundred are more than the program
// reads in one go.
inline QByteArray libraryOf(int size, const QString &prefix = QStringLiteral("Protocol"))
{
    TavroProgramModel model;
    for (int i = 1; i <= size; ++i) {
        TavroProgram program = TavroProgram::defaultProgram();
        program.setName(QStringLiteral("%1 %2").arg(prefix).arg(i));
        program.set_lidtemp(90.0f + float(i % 20));
        program.mutable_steps(1)->set_time(quint32(10 + i));
        model.appendProgram(program, false);
    }
    return ProgramExporter::libraryText(model);
}
