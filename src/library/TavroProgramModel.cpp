// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/TavroProgramModel.h"

#include "library/LibraryLogging.h"

#include <QMetaMethod>

#include <unordered_set>

TavroProgramModel::TavroProgramModel(QObject *parent) : QAbstractItemModel(parent) {}

TavroProgramModel::~TavroProgramModel() = default;

// Only top-level rows exist: rowCount(parent) is 0 for any valid parent, so a child index is never
// made, and the row alone locates the record since createIndex carries no pointer.
QModelIndex TavroProgramModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || row >= rowCount(parent) || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    return createIndex(row, column);
}

// The list is flat, so every index has the invisible root as its parent.
QModelIndex TavroProgramModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int TavroProgramModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int TavroProgramModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TavroProgramModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of another model and rows past the end, which a view can still hold just
    // after a removal.
    if (!index.isValid() || index.model() != this || index.row() >= count())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return m_programs[static_cast<size_t>(index.row())].name();
    // The column shows the same label on every row; it is not a field of the record.
    case UploadColumn:
        return tr("Upload");
    default:
        return QVariant();
    }
}

bool TavroProgramModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.model() != this || index.row() >= count())
        return false;
    // Only an EditRole write to NameColumn renames a record.
    if (role != Qt::EditRole || index.column() != NameColumn)
        return false;
    m_programs[static_cast<size_t>(index.row())].setName(value.toString());
    // A rename can change which row holds a name, so the index is marked stale rather than
    // patched.
    m_nameIndexStale = true;
    return true;
}

QVariant TavroProgramModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Protocol Name");
    case UploadColumn:
        return tr("Upload Program");
    default:
        return QVariant();
    }
}

Qt::ItemFlags TavroProgramModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    switch (index.column()) {
    case NameColumn:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    case UploadColumn:
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    default:
        return Qt::NoItemFlags;
    }
}

const TavroProgram &TavroProgramModel::programAt(int row) const
{
    if (row < 0 || row >= count()) {
        qCWarning(lcLibrary) << "VornProgramModel::programAt: index out of range!";
        // A function-local static built on the first out-of-range call and shared by every later
        // one; it is never in m_programs.
        static const TavroProgram fallback = TavroProgram::defaultProgram();
        return fallback;
    }
    return m_programs[static_cast<size_t>(row)];
}

TavroProgram &TavroProgramModel::programAt(int row)
{
    if (row < 0 || row >= count()) {
        qCWarning(lcLibrary) << "VornProgramModel::programAt: index out of range!";
        // Handed out fresh each time, so a caller that changed it last time
        // still gets the default protocol.
        m_outOfRange = TavroProgram::defaultProgram();
        return m_outOfRange;
    }
    // The caller may rename it.
    m_nameIndexStale = true;
    return m_programs[static_cast<size_t>(row)];
}

// Taken by value, so insertProgram may rename this copy without touching the caller's. Passing
// count() as the row makes it an append: with 5 records, row 5 is outside the library.
bool TavroProgramModel::appendProgram(TavroProgram program, bool skipDuplicate)
{
    return insertProgram(count(), program, skipDuplicate);
}

bool TavroProgramModel::insertProgram(int row, TavroProgram &program, bool skipDuplicate)
{
    qCDebug(lcLibrary) << "TavroProgramModel::insertProgram";
    qCDebug(lcLibrary) << "Insert program" << row;
    qCDebug(lcLibrary) << "Add on plot appear" << skipDuplicate;

    // Asking for a name runs a dialog whose event loop lets the library change
    // underneath (a machine plugged in, an import): the row is found again after
    // every question, from the name of the record being replaced (names are
    // unique), and an append always goes to the end as it is then.
    const bool replacing = row >= 0 && row < count();
    const std::string replacedName = replacing ? programAt(row).protocolname() : std::string();
    // If the replaced record was removed during a question, rowOfName gives -1 and the record goes
    // to the end instead.
    const auto targetRow = [&] {
        if (replacing) {
            const int found = rowOfName(replacedName);
            if (found >= 0)
                return found;
        }
        return count();
    };

    QString name = program.name();
    // An empty or over-27-character name is offered once; with no receiver it is kept as it is
    // unless another record holds it.
    if (isNameOutOfBounds(name) && hasRenameReceiver()) {
        askForName(name);
        program.setName(name);
    }

    // Checked against the target row, so a record replacing itself keeps its name: replacing row
    // 3, which holds "PCR A", with a record named "PCR A" finds row 3, the target, and is no
    // duplicate.
    if (isDuplicateName(program, targetRow())) {
        if (skipDuplicate)
            return false;
        // Asks again for as long as the name is taken, even if the receiver hands back the same
        // name; a receiver that disconnects ends the loop and the counter rule takes over.
        while (hasRenameReceiver() && isDuplicateName(program, targetRow())) {
            name = program.name();
            qCDebug(lcLibrary) << "Found Duplicate:" << name << name.length();
            askForName(name);
            program.setName(name);
        }
        if (isDuplicateName(program, targetRow())) {
            giveCounterName(program, [&](const TavroProgram &named) { return isDuplicateName(named, targetRow()); });
            ++m_counterNamesGiven;
        }
    }

    row = targetRow();
    // A replacement is a removal followed by an insertion at the same row, so views see both.
    if (row < count())
        removeProgramAt(row);
    beginInsertRows(QModelIndex(), row, row);
    qCDebug(lcLibrary) << "Current select " << row;
    m_programs.insert(m_programs.begin() + row, program);
    // Only the last row keeps the index in step; an insertion inside the library shifts later
    // rows. emplace leaves an existing entry alone, so a name keeps its first row.
    if (row == count() - 1)
        m_firstRowOfName.emplace(program.protocolname(), row);
    else
        m_nameIndexStale = true;
    endInsertRows();
    return true;
}

template <typename Taken> void TavroProgramModel::giveCounterName(TavroProgram &program, Taken taken)
{
    // Nobody can be asked (the library file is read before the panel exists, or
    // the session is ending): the later record takes the next free counter
    // name, so that nothing is lost.
    const QString original = program.name();
    // The name changes at least once and stops at the first name `taken` rejects.
    do
        program.incrementName();
    while (taken(program));
    qCWarning(lcLibrary) << "Duplicate protocol name" << original << "stored as" << program.name();
}

void TavroProgramModel::appendPrograms(std::vector<TavroProgram> programs, bool ask)
{
    // Records that need no question, waiting to be inserted as one batch.
    std::vector<TavroProgram> run;
    // Names of the run not yet in the library.
    std::unordered_set<std::string> runNames;
    // The run's records are not in the model yet, so rowOfName alone would miss them: with two
    // records named "A" in one run, the second is seen as taken through runNames.
    const auto taken = [&](const TavroProgram &program) {
        return rowOfName(program.protocolname()) >= 0 || runNames.count(program.protocolname()) > 0;
    };
    const auto storeRun = [&] {
        if (run.empty())
            return;
        const int first = count();
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(run.size()) - 1);
        for (TavroProgram &program : run) {
            // count() before the push_back is the row the record is about to take.
            m_firstRowOfName.emplace(program.protocolname(), count());
            m_programs.push_back(std::move(program));
        }
        endInsertRows();
        run.clear();
        runNames.clear();
    };

    for (TavroProgram &program : programs) {
        // Worked out for each record, since a receiver may connect or disconnect during an earlier
        // question.
        const bool mayAsk = ask && hasRenameReceiver();
        if (mayAsk && (isNameOutOfBounds(program.name()) || taken(program))) {
            // The question shows the library with every record before this one.
            storeRun();
            // With skipDuplicate false, insertProgram always stores the record, asking or falling
            // back to the counter rule.
            insertProgram(count(), program, false);
            continue;
        }
        if (taken(program)) {
            giveCounterName(program, taken);
            ++m_counterNamesGiven;
        }
        runNames.insert(program.protocolname());
        run.push_back(std::move(program));
    }
    storeRun();
}

bool TavroProgramModel::appendUnaskedProgram(TavroProgram program, const QString &proposedName)
{
    // A name within bounds goes straight to appendProgram with skipDuplicate, so a taken name is
    // not stored.
    if (!isNameOutOfBounds(program.name()))
        return appendProgram(program, true);

    const QString original = program.name();
    const QString base =
        proposedName.trimmed().isEmpty() ? TavroProgram::defaultProtocolName() : proposedName.trimmed();
    // Same steps means equal serialized protocols once both names are cleared.
    const auto sameSteps = [](const TavroProgram &a, const TavroProgram &b) {
        PCRProtocol left = a.protocol();
        PCRProtocol right = b.protocol();
        left.clear_protocolname();
        right.clear_protocolname();
        return left.SerializePartialAsString() == right.SerializePartialAsString();
    };
    // Tries base, then "base (2)", "base (3)", and so on, cutting base so the whole fits: " (2)"
    // is 4 characters, so base is cut to 23.
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        program.setName(base.left(kMaxNameLength - suffix.length()) + suffix);
        const int row = rowOfName(program.protocolname());
        if (row < 0)
            break;
        // A candidate held by a protocol with the same steps means it is already stored.
        if (sameSteps(m_programs[static_cast<size_t>(row)], program))
            return false;
    }
    qCWarning(lcLibrary).noquote() << "Protocol name" << (original.isEmpty() ? QStringLiteral("(empty)") : original)
                                   << "cannot be stored; stored as" << program.name();
    // The name is free now, so this stores the record.
    return appendProgram(program, true);
}

void TavroProgramModel::rebuildNameIndex() const
{
    m_firstRowOfName.clear();
    m_firstRowOfName.reserve(m_programs.size());
    for (int current = 0; current < count(); ++current)
        m_firstRowOfName.emplace(m_programs[static_cast<size_t>(current)].protocolname(), current);
    m_nameIndexStale = false;
}

int TavroProgramModel::rowOfName(const std::string &name) const
{
    if (m_nameIndexStale)
        rebuildNameIndex();
    const auto found = m_firstRowOfName.find(name);
    return found == m_firstRowOfName.end() ? -1 : found->second;
}

bool TavroProgramModel::isDuplicateName(const TavroProgram &program, int row) const
{
    qCDebug(lcLibrary) << "TavroProgramModel::isDuplicateName" << row;
    qCDebug(lcLibrary) << "Count " << count();
    const int current = rowOfName(program.protocolname());
    if (current < 0)
        return false;
    qCDebug(lcLibrary) << "current rows: " << current << "selected rows " << row;
    // A name found at `row` is the record's own place, so it is no duplicate.
    return current != row;
}

bool TavroProgramModel::containsName(const TavroProgram &program) const
{
    return rowOfName(program.protocolname()) >= 0;
}

void TavroProgramModel::removeProgramAt(int row)
{
    // A row outside the library removes nothing and emits no signals.
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_programs.erase(m_programs.begin() + row);
    m_nameIndexStale = true;
    endRemoveRows();
}

int TavroProgramModel::count() const
{
    return static_cast<int>(m_programs.size());
}

bool TavroProgramModel::hasRenameReceiver() const
{
    // With no connection, emitting would leave the name unchanged, so callers skip the question.
    return isSignalConnected(QMetaMethod::fromSignal(&TavroProgramModel::duplicateProgram));
}

void TavroProgramModel::askForName(QString &name)
{
    // The receiver rewrites `name` within the emit.
    emit duplicateProgram(name);
}

bool TavroProgramModel::isNameOutOfBounds(const QString &name)
{
    // The length counts QString UTF-16 code units.
    return name.isEmpty() || name.length() > kMaxNameLength;
}
