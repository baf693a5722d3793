// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <functional>
#include <vector>

class TavroProgram;
class TavroProgramModel;

// Reads and writes protocol library files (YAML, extension ".plf"). A library
// file holds one or more documents, each a map whose "program library" is the
// sequence of protocols in library order.
class ProgramExporter
{
    Q_DECLARE_TR_FUNCTIONS(ProgramExporter)

public:
    // A library file larger than this is not read: no library comes near it,
    // and a mistaken pick of some huge file must not exhaust memory.
    static constexpr qint64 kMaxLibraryFileBytes = qint64{64} * 1024 * 1024;

    // Replaces the file with the whole library. The text goes to a temporary
    // file beside the target that then takes the target's place, so a failed
    // write (no permission, full disk, the program dying) leaves the old file
    // as it was. Returns false on failure, with the reason in errorString.
    static bool exportProgramLibraryToFile(const QString &fileName, const TavroProgramModel &model,
                                           QString *errorString = nullptr);
    // The same from a copy of the library's records, on any thread.
    static bool exportProgramsToFile(const QString &fileName, const std::vector<TavroProgram> &programs,
                                     QString *errorString = nullptr);
    // The library as the file holds it.
    static QByteArray libraryText(const TavroProgramModel &model);
    // The text of a library file that holds this one protocol, so that it can
    // be kept elsewhere and imported again.
    static QByteArray programText(const TavroProgram &program);

    // Appends every protocol of the file to the library, asking the library to
    // rename those whose names it will not take. A file that does not exist
    // appends nothing. The first problem stops the import by raising a
    // YAML::Exception whose text names the line and column; protocols appended
    // before it stay in the library, also those before a place where the text
    // stops being YAML at all.
    static void importProgramLibraryFromFile(const QString &fileName, TavroProgramModel &model);
    // The same for library text already in memory.
    static void importProgramLibraryFromText(const QByteArray &text, TavroProgramModel &model);

    // A protocol read from a library file, in file order; false stops the reading.
    using ProgramSink = std::function<bool(TavroProgram &&program)>;
    // How many protocols the file holds, told once it has been parsed.
    using CountSink = std::function<void(int total)>;
    // A protocol whose name the file holds in characters a machine cannot
    // hold: the name as the file has it, and as the library will store it.
    struct NameChange
    {
        QString inFile;
        QString stored;
    };
    // How many such names are shown when an import tells of them.
    static constexpr std::size_t kNameChangesShown = 5;
    // The protocols of the file whose names change, told once it has been
    // parsed and before the first protocol goes to `take`: the first
    // kNameChangesShown of them, and how many there are in all.
    using NameChangeSink = std::function<void(const std::vector<NameChange> &shown, int count)>;

    // The reading of the imports above without a library: every protocol goes
    // to `take`. Raises as they do, and may run on any thread.
    static void readLibraryFile(const QString &fileName, const ProgramSink &take, const CountSink &counted = {});
    static void readLibraryText(const QByteArray &text, const ProgramSink &take, const CountSink &counted = {},
                                const NameChangeSink &renamed = {});

    // The bytes of a file the user asked to import. Only a regular file is
    // read: a pipe, a device or a folder is refused before it is opened, as
    // a read from it may never end. A read may still wait on a stalled disk
    // or network folder, so a window calls this off its own thread. False,
    // with the reason in errorText, when the file cannot be had.
    static bool readImportFile(const QString &fileName, QByteArray *text, QString *errorText);

    // The imports as the program offers them to the user: false, with the
    // reader's text in errorText, where the throwing forms raise. A file
    // import also fails, with noProtocolsText(), when the file holds none.
    static bool importLibraryFile(const QString &fileName, TavroProgramModel &model, QString *errorText);
    static bool importLibraryText(const QByteArray &text, TavroProgramModel &model, QString *errorText);

    // What an import says of a file without a single protocol.
    static QString noProtocolsText();

private:
    static bool readFileBytes(const QString &fileName, QByteArray *text, QString *errorText, bool *tooLarge);
};
