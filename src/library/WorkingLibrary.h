// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/TavroProgram.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <thread>
#include <vector>

class LibraryLoader;
class QTimer;
class TavroProgramModel;

// The user's working library, ~/Cyclora/Current Library.plf: where it lives,
// how it is read at start, and how every change reaches the disk. A protocol
// library is days of a biologist's work, so the rules lean one way: a file that
// cannot be read is never written over, every change is written within a
// second, and a write that fails leaves the old file whole (writes go through a
// temporary file that then takes the file's place).
//
// A change is written on a thread of its own, from a copy of the library taken
// when the write begins, so that an edit never waits on the disk however long
// the library is; changes made meanwhile go into the next write. The writes
// that must be whole before anything else happens (the close, the session's
// end) wait for a write still going on and then write on the caller's thread.
class WorkingLibrary : public QObject
{
    Q_OBJECT

public:
    // Changes closer together than this give one write.
    static constexpr int kSaveDelayMs = 500;
    // A working file larger than this is parsed off the window's thread and
    // comes into the list in batches; a smaller one is read in a few
    // milliseconds and is in the library before the window shows.
    static constexpr qint64 kBackgroundReadBytes = qint64{64} * 1024;
    // The working library is the program's own file and holds the user's whole
    // library, so it is read however large the program has written it; only a
    // file past what one buffer can hold is refused.
    static constexpr qint64 kMaxWorkingLibraryBytes = qint64(1) << 30;

    static constexpr char kFolderName[] = "Cyclora";
    static constexpr char kFileName[] = "Current Library.plf";
    static constexpr char kUnreadableSuffix[] = ".unreadable-";
    static constexpr char kRecoveredSuffix[] = ".recovered-";
    static constexpr char kUnsavedSuffix[] = ".unsaved-";
    static constexpr char kStampFormat[] = "yyyyMMdd-HHmmss";

    // What the start found, for the window to tell the user.
    struct LoadReport
    {
        // False when the file exists but could not be opened, read or parsed.
        bool readable = true;
        // The reader's text (line and column) or the system's reason.
        QString readerError;
        // Whether the file itself could be read; a file that could not even be
        // read is left exactly as it is.
        bool parseFailed = false;
        // The protocols in the library once the reading is over: with a file
        // that could not be parsed, those read before the error.
        int protocolsRead = 0;
        // Protocols of the file whose name an earlier one already had: each
        // took a number after its name (" (2)"), as nobody could be asked.
        int protocolsRenamed = 0;
        // Where the unreadable file was copied aside; empty when it was not.
        QString keptPath;
        // Libraries written at an earlier session's end because the working
        // file could not be written then; each is reported once.
        QStringList unsavedFiles;
    };

    // The library is read into and written from `model`, which must outlive
    // this object. `folder` is where the working file lives.
    explicit WorkingLibrary(TavroProgramModel &model, const QString &folder = defaultFolderPath(),
                            QObject *parent = nullptr);
    ~WorkingLibrary() override;

    static QString defaultFolderPath();
    QString folderPath() const { return m_folder; }
    QString filePath() const;
    // Where the library is written: the working file, unless it could not be
    // read and must not be overwritten, then a recovered file beside it.
    QString savePath() const { return m_savePath; }

    // Reads the working file into the model. Only a file that does not exist
    // gives an empty library; any other failure is reported and leaves the
    // file as it is.
    LoadReport load();
    // The same, handing a large file to a reader thread: loadFinished tells
    // the report, at once for a small file. While the reading goes on nothing
    // is written (a write then would hold only part of the library); changes
    // the user makes meanwhile are written once it is over.
    void startLoad();
    bool isLoading() const { return m_loading; }
    // Waits for a reading still going on, with every protocol in the model.
    void finishLoading();
    void setBackgroundReadBytes(qint64 bytes) { m_backgroundReadBytes = bytes; }

    // Writes the whole library to savePath() now, after a reading and a write
    // still going on; false with the reason.
    bool save(QString *error = nullptr);
    // At a session end whose write failed: the library beside the working file
    // as "Current Library.plf.unsaved-<stamp>". The path written, or empty with
    // the reason.
    QString saveAside(QString *error = nullptr);

    // Every change of the model is written within kSaveDelayMs (and the time
    // the write itself takes), off the window's thread.
    void setSavingOnChange(bool on);
    // A change not yet on disk: waiting for the delay, or being written.
    bool hasPendingSave() const;
    // Whether the library holds what its file does not: a change not yet
    // written (or whose write failed), or a file that was never written.
    bool hasUnsavedChanges() const;
    bool isWriting() const { return m_writer.joinable(); }
    // Writes a pending change now, on this thread (at close, before anything else).
    void flush();
    // Waits for a write still going on.
    void finishWriting();

    // How the library's records reach the file; tests stand a slow or failing
    // disk in. Called on the writing thread.
    using FileWriter =
        std::function<bool(const QString &path, const std::vector<TavroProgram> &programs, QString *error)>;
    void setFileWriter(FileWriter writer) { m_writeFile = std::move(writer); }

    // Where the reader gets the file's bytes; tests stand a failing disk in.
    struct FileRead
    {
        QByteArray bytes;
        // errno of the failure, 0 for none.
        int error = 0;
    };
    using FileReader = std::function<FileRead(const QString &path)>;
    void setFileReader(FileReader reader) { m_reader = std::move(reader); }
    static FileRead readFile(const QString &path);

signals:
    void loadFinished(const WorkingLibrary::LoadReport &report);
    // A write made on a change failed; told once until a write works again.
    void saveFailed(const QString &path, const QString &error);
    void saved(const QString &path);

private:
    void completeLoad(LoadReport report);
    void scheduleSave();
    // On the delay's end: starts a write in the background.
    void saveNow();
    // Back on the window's thread once a background write is over.
    void writeFinished(quint64 write, bool ok, const QString &path, const QString &error);
    void tellSaveResult(bool ok, const QString &path, const QString &error);
    QString stampedName(const char *suffix) const;
    QStringList untoldUnsavedFiles() const;

    TavroProgramModel &m_model;
    QString m_folder;
    QString m_savePath;
    QTimer *m_saveTimer = nullptr;
    bool m_savingOnChange = false;
    bool m_lastSaveFailed = false;
    // The file at savePath() holds the library as it is.
    bool m_upToDate = false;
    FileReader m_reader = &WorkingLibrary::readFile;
    qint64 m_backgroundReadBytes = kBackgroundReadBytes;
    FileWriter m_writeFile;
    std::thread m_writer;
    // The background write whose result is still to be told; 0 for none. A
    // write that a save on the caller's thread waited for is told by that save.
    quint64 m_writeId = 0;
    quint64 m_lastWriteId = 0;
    // A change came while a write was going on: another write follows it.
    bool m_changedWhileWriting = false;
    LibraryLoader *m_loader = nullptr;
    bool m_loading = false;
    bool m_changedWhileLoading = false;
    int m_counterNamesBeforeLoad = 0;
    LoadReport m_lastReport;
};
