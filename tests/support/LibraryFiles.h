#pragma once

// Small helpers of the tests that read and write library files and look at
// what a library holds.

#include "library/ProgramExporter.h"
#include "library/TavroProgram.h"
#include "library/TavroProgramModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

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
