// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunHistoryModel.h"

#include "record/RunDatabase.h"
#include "record/RunStretchReader.h"

#include <limits>

namespace {
// Shown in local time by the Started column, e.g. "2024-03-05 14:07".
constexpr char kStartFormat[] = "yyyy-MM-dd HH:mm";
}

RunHistoryModel::RunHistoryModel(RunDatabase *database, QObject *parent)
    : QAbstractTableModel(parent), m_database(database)
{
}

int RunHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows, so any valid parent has none.
    return parent.isValid() ? 0 : m_runs.size();
}

int RunHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Hours do not wrap at 24: 93725 seconds gives 93725/3600 = 26, (93725/60)%60 = 1562%60 = 2 and
// 93725%60 = 5, so "26:02:05".
QString RunHistoryModel::durationText(quint32 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QVariant RunHistoryModel::data(const QModelIndex &index, int role) const
{
    // An index past the loaded rows, e.g. one held from before a refresh, yields nothing.
    if (!index.isValid() || index.row() >= m_runs.size())
        return QVariant();
    const RunSummary &run = m_runs.at(index.row());
    if (role == RunIdRole)
        return run.id;
    if (role == PreviewRole)
        return QVariant::fromValue(previewOf(run));
    if (role == StretchesRole)
        return QVariant::fromValue(stretchesOf(run));
    if (role == Qt::ToolTipRole && index.column() == MachineColumn)
        return run.machineSerial;
    // The outcome tells what the run went through besides how it ended.
    if ((role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) && index.column() == OutcomeColumn) {
        // Asking for the stretches may start a background read; until it answers the tooltip is
        // empty, and updateStretches() then signals the change.
        const QString summary = RunStretches::summary(stretchesOf(run));
        return summary.isEmpty() ? QVariant() : QVariant(summary);
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case MachineColumn:
        return run.machineName.isEmpty() ? run.machineSerial : run.machineName;
    case ProtocolColumn:
        return run.protocolName;
    case StartColumn:
        return run.startedAt.toLocalTime().toString(QLatin1String(kStartFormat));
    case DurationColumn:
        // Beside the length, what was estimated as the run began, to compare.
        if (run.estimatedSeconds >= 0)
            return tr("%1 (estimated %2)")
                .arg(durationText(run.lastRunTime),
                     durationText(quint32(qMin<qint64>(run.estimatedSeconds, std::numeric_limits<quint32>::max()))));
        // A negative estimatedSeconds means no estimate was kept, so only the length is shown.
        return durationText(run.lastRunTime);
    case OutcomeColumn:
        return RunOutcomes::label(run.outcome);
    default:
        return QVariant();
    }
}

QVariant RunHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case MachineColumn:
        return tr("Machine");
    case ProtocolColumn:
        return tr("Protocol");
    case StartColumn:
        return tr("Started");
    case DurationColumn:
        return tr("Duration");
    case OutcomeColumn:
        return tr("Outcome");
    case PreviewColumn:
        return tr("Block");
    default:
        return QVariant();
    }
}

bool RunHistoryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd;
}

void RunHistoryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Pages continue after the last loaded run rather than by offset, so runs begun since the last
    // read do not shift the next page.
    const QVector<RunSummary> page =
        m_database->newestRuns(kPageSize, m_runs.isEmpty() ? nullptr : &m_runs.constLast());
    // A short page ends the history; with exactly 100 runs, the next fetch returns none and ends
    // it then.
    m_atEnd = page.size() < kPageSize;
    if (page.isEmpty())
        return;
    // New rows follow the loaded ones: with 100 loaded and 40 read, rows 100 to 139.
    beginInsertRows(QModelIndex(), m_runs.size(), m_runs.size() + page.size() - 1);
    m_runs += page;
    endInsertRows();
}

void RunHistoryModel::refresh()
{
    beginResetModel();
    // Pages loaded beyond the first are dropped; the view fetches them again as it scrolls.
    m_runs = m_database->newestRuns(kPageSize);
    m_atEnd = m_runs.size() < kPageSize;
    m_openPreviews.clear();
    // Open runs may have changed or ended: read again when next asked.
    for (auto it = m_stretches.begin(); it != m_stretches.end();) {
        if (it->final)
            ++it;
        else
            it = m_stretches.erase(it);
    }
    endResetModel();
}

int RunHistoryModel::rowOfRun(qint64 runId) const
{
    // A linear search over loaded rows only; -1 for a run not in a fetched page.
    for (int row = 0; row < m_runs.size(); ++row) {
        if (m_runs.at(row).id == runId)
            return row;
    }
    return -1;
}

QVector<float> RunHistoryModel::previewOf(const RunSummary &run) const
{
    // The stored preview is used when present or when the run is not running; only a running run
    // without one is worked out, once until the next refresh.
    if (!run.preview.isEmpty() || run.outcome != RunOutcome::Running)
        return run.preview;
    auto found = m_openPreviews.find(run.id);
    if (found == m_openPreviews.end())
        found = m_openPreviews.insert(run.id, m_database->computePreview(run.id));
    return found.value();
}

QVector<RunStretch> RunHistoryModel::stretchesOf(const RunSummary &run) const
{
    const auto found = m_stretches.constFind(run.id);
    if (found != m_stretches.constEnd())
        return found->stretches;
    // data() is asked repeatedly while painting; the pending set keeps a run from being requested
    // again before its answer arrives.
    if (!m_stretchesAsked.contains(run.id))
        askForStretches(run.id);
    return {};
}

void RunHistoryModel::rereadStretches(qint64 runId)
{
    // value() gives a default entry with final false, so a run never read is asked for too.
    if (!m_stretches.value(runId).final)
        askForStretches(runId);
}

void RunHistoryModel::askForStretches(qint64 runId) const
{
    // The reader is made on first use; the const_cast lets data() start it, and parenting it to
    // the model ties its life to the model's.
    if (!m_stretchReader) {
        // The model owns its reader; its thread ends with it.
        auto *self = const_cast<RunHistoryModel *>(this);
        m_stretchReader = new RunStretchReader(m_database->path(), self);
        connect(m_stretchReader, &RunStretchReader::stretchesRead, self, &RunHistoryModel::updateStretches);
    }
    m_stretchesAsked.insert(runId);
    m_stretchReader->request(runId);
}

void RunHistoryModel::updateStretches(qint64 runId, const QVector<RunStretch> &stretches)
{
    // Cleared before the row check, so a run refreshed away no longer counts as being read.
    m_stretchesAsked.remove(runId);
    const int row = rowOfRun(runId);
    // The run is no longer loaded; its result is dropped.
    if (row < 0)
        return;
    const auto found = m_stretches.constFind(runId);
    const bool changed = found == m_stretches.constEnd() || found->stretches != stretches;
    // Final only if the run had ended when the answer came.
    m_stretches.insert(runId, {stretches, m_runs.at(row).outcome != RunOutcome::Running});
    emit stretchesKnown(runId, stretches);
    // stretchesKnown() always fires, but the view is only told of a change.
    if (!changed)
        return;
    const QModelIndex outcome = index(row, OutcomeColumn);
    emit dataChanged(outcome, outcome, {Qt::ToolTipRole, Qt::AccessibleDescriptionRole, StretchesRole});
}
