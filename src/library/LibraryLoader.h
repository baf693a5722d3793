// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "library/ProgramExporter.h"
#include "protocol/TavroProgram.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TavroProgramModel;

// Reads a library file into the library without holding up the window: the
// YAML is parsed on a thread of its own and the protocols come back to the
// window's thread in batches, each appended between two turns of the event
// loop, in file order. Errors are the reader's own, with their line and column;
// the protocols before the error are in the library, as with a reading in one go.
// A file is opened and read on that thread too, so that a stalled disk or
// network folder never holds up the window.
class LibraryLoader : public QObject
{
    Q_OBJECT

public:
    // Protocols appended in one turn of the event loop; small enough that a
    // batch is a few milliseconds even with the list on screen, and large
    // enough that a long library is not held back by a repaint of the list
    // after every few protocols.
    static constexpr int kBatchSize = 500;

    enum class Naming
    {
        // As an import: a name the library will not take is asked for.
        Ask,
        // As the working library's start: nobody is asked (see
        // TavroProgramModel::appendPrograms).
        DoNotAsk
    };

    LibraryLoader(TavroProgramModel &model, Naming naming, QObject *parent = nullptr);
    // Stops the reading; what has not been appended yet is dropped.
    ~LibraryLoader() override;

    // Asked on the window's thread, before the first protocol is appended, when
    // names of the file change on their way into the library (characters a
    // machine cannot hold): the first few, and how many in all. False imports
    // nothing. Asked only of a loader that asks for names.
    using NameChangeQuestion = std::function<bool(const std::vector<ProgramExporter::NameChange> &shown, int count)>;
    void setNameChangeQuestion(NameChangeQuestion question) { m_nameChangeQuestion = std::move(question); }

    // Each starts one reading; a loader reads once.
    void startText(const QByteArray &text);
    // A file the user chose: refused unless it is a regular file (see
    // ProgramExporter::readImportFile).
    void startFile(const QString &fileName);

    bool isLoading() const { return m_loading; }
    // Whether the window's thread is appending a batch right now.
    bool isAppending() const { return m_appending; }
    // Waits for the reading and appends all that is left now, for a caller
    // that cannot go on with half a library (a write of the library).
    void finish();
    // Stops the reading; appended protocols stay.
    void cancel();

    int appended() const { return m_appended; }
    // The protocols the file holds; -1 until it has been parsed.
    int total() const { return m_total; }
    bool failed() const { return !m_errorText.isEmpty(); }
    // Whether the user declined the name changes, so that nothing was imported.
    bool declined() const { return m_declined; }
    QString errorText() const { return m_errorText; }

signals:
    void progressed(int appended, int total);
    // The reading is over: every protocol is in, or the error stopped it.
    void finished(bool ok, const QString &errorText);

private:
    using Read = std::function<void(const ProgramExporter::ProgramSink &take, const ProgramExporter::CountSink &counted,
                                    const ProgramExporter::NameChangeSink &renamed)>;
    void start(Read read);
    // On the reading thread.
    void post();
    // On the window's thread: appends one waiting batch.
    void deliver();
    void end();
    // On the window's thread: false when the user declines the name changes.
    bool nameChangesAccepted();

    TavroProgramModel &m_model;
    const Naming m_naming;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    // Handed from the reading thread to the window's thread.
    std::mutex m_mutex;
    std::deque<std::vector<TavroProgram>> m_batches;
    bool m_readDone = false;
    QString m_readError;
    // A delivery is on its way to the window's thread. Batches that the
    // reading hands over faster than the window takes them wait for it, so
    // that each turn of the event loop appends one batch at most.
    bool m_deliveryScheduled = false;
    std::atomic<int> m_total{-1};
    std::vector<ProgramExporter::NameChange> m_nameChangesShown;
    int m_nameChangeCount = 0;

    NameChangeQuestion m_nameChangeQuestion;
    bool m_nameChangesAsked = false;
    bool m_declined = false;

    bool m_loading = false;
    bool m_appending = false;
    int m_appended = 0;
    QString m_errorText;
};
