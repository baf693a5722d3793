// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunHistoryModel.h"

#include "record/RunDatabase.h"

#include <limits>

namespace {
constexpr char kStartFormat[] = "yyyy-MM-dd HH:mm";
}

RunHistoryModel::RunHistoryModel(RunDatabase *database, QObject *parent)
    : QAbstractTableModel(parent), m_database(database)
{
}

int RunHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_runs.size();
}

int RunHistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString RunHistoryModel::durationText(quint32 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QVariant RunHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_runs.size())
        return QVariant();
    const RunSummary &run = m_runs.at(index.row());
    if (role == RunIdRole)
        return run.id;
    if (role == PreviewRole)
        return QVariant::fromValue(previewOf(run));
    if (role == Qt::ToolTipRole && index.column() == MachineColumn)
        return run.machineSerial;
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
    const QVector<RunSummary> page =
        m_database->newestRuns(kPageSize, m_runs.isEmpty() ? nullptr : &m_runs.constLast());
    m_atEnd = page.size() < kPageSize;
    if (page.isEmpty())
        return;
    beginInsertRows(QModelIndex(), m_runs.size(), m_runs.size() + page.size() - 1);
    m_runs += page;
    endInsertRows();
}

void RunHistoryModel::refresh()
{
    beginResetModel();
    m_runs = m_database->newestRuns(kPageSize);
    m_atEnd = m_runs.size() < kPageSize;
    m_openPreviews.clear();
    endResetModel();
}

int RunHistoryModel::rowOfRun(qint64 runId) const
{
    for (int row = 0; row < m_runs.size(); ++row) {
        if (m_runs.at(row).id == runId)
            return row;
    }
    return -1;
}

QVector<float> RunHistoryModel::previewOf(const RunSummary &run) const
{
    if (!run.preview.isEmpty() || run.outcome != RunOutcome::Running)
        return run.preview;
    auto found = m_openPreviews.find(run.id);
    if (found == m_openPreviews.end())
        found = m_openPreviews.insert(run.id, m_database->computePreview(run.id));
    return found.value();
}
