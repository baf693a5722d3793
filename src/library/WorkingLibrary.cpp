// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/WorkingLibrary.h"

#include "library/LibraryLoader.h"
#include "library/LibraryLogging.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The unsaved libraries the user has been told of, so that each is told once.
constexpr char kToldUnsavedKey[] = "library/toldUnsavedFiles";

// A name beside `path` that no file has yet.
QString unusedName(const QString &path)
{
    QString name = path;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + QLatin1Char('-') + QString::number(n);
    return name;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

WorkingLibrary::WorkingLibrary(TavroProgramModel &model, const QString &folder, QObject *parent)
    : QObject(parent), m_model(model), m_folder(folder), m_savePath(filePath()),
      m_writeFile(&ProgramExporter::exportProgramsToFile)
{
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &WorkingLibrary::saveNow);

    // Every way the library changes: added, replaced, renamed, removed.
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &WorkingLibrary::scheduleSave);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &WorkingLibrary::scheduleSave);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &WorkingLibrary::scheduleSave);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &WorkingLibrary::scheduleSave);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &WorkingLibrary::scheduleSave);
}

WorkingLibrary::~WorkingLibrary()
{
    finishWriting();
}

QString WorkingLibrary::defaultFolderPath()
{
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(kFolderName);
}

QString WorkingLibrary::filePath() const
{
    return m_folder + QLatin1Char('/') + QLatin1String(kFileName);
}

WorkingLibrary::FileRead WorkingLibrary::readFile(const QString &path)
{
    FileRead result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.bytes.append(buffer, static_cast<int>(n));
            // Anything this large is not a library; the reader says so.
            if (result.bytes.size() > kMaxWorkingLibraryBytes)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result.error = errno;
        break;
    }
    ::close(fd);
    return result;
}

WorkingLibrary::LoadReport WorkingLibrary::load()
{
    startLoad();
    finishLoading();
    return m_lastReport;
}

void WorkingLibrary::startLoad()
{
    finishLoading();
    LoadReport report;
    m_savePath = filePath();
    m_upToDate = false;
    m_counterNamesBeforeLoad = m_model.counterNamesGiven();
    const FileRead file = m_reader(filePath());

    if (file.error == ENOENT && QFileInfo(QDir::homePath()).isDir()) {
        // The first start, or a library the user removed: an empty library.
    } else if (file.error != 0) {
        // EIO, a permission change, a network home that is not mounted yet: the
        // file may hold every protocol the user has, so it is left alone and
        // the session's library goes elsewhere.
        report.readable = false;
        report.readerError = file.error == ENOENT
                                 ? tr("The folder %1 is not there.").arg(QDir::toNativeSeparators(QDir::homePath()))
                                 : systemReason(file.error);
        m_savePath = stampedName(kRecoveredSuffix);
        qCWarning(lcLibrary).noquote() << "Working library cannot be read:" << report.readerError;
    } else if (file.bytes.size() > kMaxWorkingLibraryBytes) {
        report.readable = false;
        report.parseFailed = true;
        report.readerError = tr("%1 is too large to be a protocol library").arg(filePath());
    } else if (file.bytes.size() > m_backgroundReadBytes) {
        m_loading = true;
        m_changedWhileLoading = false;
        m_loader = new LibraryLoader(m_model, LibraryLoader::Naming::DoNotAsk, this);
        connect(m_loader, &LibraryLoader::finished, this, [this](bool ok, const QString &errorText) {
            LoadReport read;
            read.readable = ok;
            read.parseFailed = !ok;
            read.readerError = errorText;
            m_loader->deleteLater();
            m_loader = nullptr;
            completeLoad(read);
        });
        m_loader->startText(file.bytes);
        return;
    } else if (!ProgramExporter::importLibraryText(file.bytes, m_model, &report.readerError)) {
        report.readable = false;
        report.parseFailed = true;
    }
    completeLoad(report);
}

void WorkingLibrary::completeLoad(LoadReport report)
{
    if (report.parseFailed) {
        // The next write goes over the working file; what could not be read
        // must be somewhere else by then, or the user's protocols are gone.
        const QString aside = stampedName(kUnreadableSuffix);
        if (QFile::copy(filePath(), aside) || QFile::rename(filePath(), aside))
            report.keptPath = aside;
        else
            m_savePath = stampedName(kRecoveredSuffix);
        qCWarning(lcLibrary).noquote() << "Working library unreadable:" << report.readerError
                                       << "kept aside:" << !report.keptPath.isEmpty();
    }

    report.protocolsRead = m_model.count();
    report.protocolsRenamed = m_model.counterNamesGiven() - m_counterNamesBeforeLoad;
    qCDebug(lcLibrary).noquote() << "Working library:" << m_model.count() << "protocols read from" << filePath();
    report.unsavedFiles = untoldUnsavedFiles();
    if (!report.unsavedFiles.isEmpty()) {
        QSettings settings;
        QStringList told = settings.value(QLatin1String(kToldUnsavedKey)).toStringList();
        told += report.unsavedFiles;
        settings.setValue(QLatin1String(kToldUnsavedKey), told);
    }
    // Reading the file is not a change to write back; what the user changed
    // while it was read is.
    m_saveTimer->stop();
    m_loading = false;
    // What was read whole from the working file is in it.
    m_upToDate = report.readable && m_savePath == filePath() && QFileInfo::exists(filePath());
    if (m_changedWhileLoading)
        scheduleSave();
    m_changedWhileLoading = false;
    m_lastReport = report;
    emit loadFinished(report);
}

void WorkingLibrary::finishLoading()
{
    if (m_loader)
        m_loader->finish();
}

QStringList WorkingLibrary::untoldUnsavedFiles() const
{
    const QStringList told = QSettings().value(QLatin1String(kToldUnsavedKey)).toStringList();
    QStringList untold;
    const QString pattern = QLatin1String(kFileName) + QLatin1String(kUnsavedSuffix) + QLatin1Char('*');
    for (const QFileInfo &file : QDir(m_folder).entryInfoList({pattern}, QDir::Files, QDir::Name)) {
        if (!told.contains(file.absoluteFilePath()))
            untold.append(file.absoluteFilePath());
    }
    return untold;
}

QString WorkingLibrary::stampedName(const char *suffix) const
{
    const QString stamp = QDateTime::currentDateTime().toString(QLatin1String(kStampFormat));
    return unusedName(filePath() + QLatin1String(suffix) + stamp);
}

bool WorkingLibrary::save(QString *error)
{
    // Written over the working file, half a library would lose the rest.
    finishLoading();
    // One write at a time, and this one last: it holds every change.
    finishWriting();
    m_saveTimer->stop();
    m_changedWhileWriting = false;
    QDir().mkpath(QFileInfo(m_savePath).absolutePath());
    const bool written = m_writeFile(m_savePath, m_model.programs(), error);
    if (written)
        m_upToDate = true;
    return written;
}

QString WorkingLibrary::saveAside(QString *error)
{
    finishLoading();
    finishWriting();
    QString path = stampedName(kUnsavedSuffix);
    if (!m_writeFile(path, m_model.programs(), error))
        return QString();
    return path;
}

void WorkingLibrary::finishWriting()
{
    if (m_writer.joinable())
        m_writer.join();
    m_writeId = 0;
}

void WorkingLibrary::setSavingOnChange(bool on)
{
    m_savingOnChange = on;
    if (!on)
        m_saveTimer->stop();
}

bool WorkingLibrary::hasPendingSave() const
{
    return m_saveTimer->isActive() || isWriting() || m_changedWhileWriting;
}

bool WorkingLibrary::hasUnsavedChanges() const
{
    return m_loading ? m_changedWhileLoading : !m_upToDate;
}

void WorkingLibrary::flush()
{
    if (!m_saveTimer->isActive() && !m_changedWhileWriting)
        return;
    QString error;
    const bool ok = save(&error);
    tellSaveResult(ok, m_savePath, error);
}

void WorkingLibrary::scheduleSave()
{
    if (m_loading) {
        // The reader's own rows are the file's; anything else is the user's.
        if (!m_loader || !m_loader->isAppending())
            m_changedWhileLoading = true;
        return;
    }
    m_upToDate = false;
    // Not restarted by later changes: a steady stream of changes still reaches
    // the disk every kSaveDelayMs.
    if (m_savingOnChange && !m_saveTimer->isActive())
        m_saveTimer->start();
}

void WorkingLibrary::saveNow()
{
    if (m_loading)
        return;
    if (isWriting()) {
        m_changedWhileWriting = true;
        return;
    }
    m_changedWhileWriting = false;
    // The copy is memory work only; the text and the disk are the thread's.
    std::vector<TavroProgram> snapshot = m_model.programs();
    const QString path = m_savePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const quint64 write = ++m_lastWriteId;
    m_writeId = write;
    m_writer = std::thread([this, write, path, snapshot = std::move(snapshot)] {
        QString error;
        const bool ok = m_writeFile(path, snapshot, &error);
        QMetaObject::invokeMethod(
            this, [this, write, ok, path, error] { writeFinished(write, ok, path, error); }, Qt::QueuedConnection);
    });
}

void WorkingLibrary::writeFinished(quint64 write, bool ok, const QString &path, const QString &error)
{
    // A close or a flush waited for this write and has written since.
    if (write != m_writeId)
        return;
    finishWriting();
    // The file holds the library unless it changed after the copy was taken.
    if (ok && !m_changedWhileWriting && !m_saveTimer->isActive())
        m_upToDate = true;
    tellSaveResult(ok, path, error);
    if (m_changedWhileWriting && m_savingOnChange)
        saveNow();
}

void WorkingLibrary::tellSaveResult(bool ok, const QString &path, const QString &error)
{
    if (ok) {
        m_lastSaveFailed = false;
        emit saved(path);
        return;
    }
    if (!m_lastSaveFailed) {
        m_lastSaveFailed = true;
        emit saveFailed(path, error);
    }
}
