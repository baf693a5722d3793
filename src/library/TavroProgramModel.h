// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/TavroProgram.h"

#include <QAbstractItemModel>

#include <string>
#include <unordered_map>
#include <vector>

// The protocol library held in memory: the records in library order (the order
// of insertion), offered to views as a flat list with two columns. The model
// owns its records; it stores each name only once.
class TavroProgramModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn = 0,
        UploadColumn = 1,
        ColumnCount = 2
    };

    // The longest protocol name the library takes without asking for another.
    static constexpr int kMaxNameLength = 27;

    explicit TavroProgramModel(QObject *parent = nullptr);
    ~TavroProgramModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The record at a row; a row outside the library gives the default protocol,
    // which is not stored (the modifiable form hands out a scratch copy of it).
    const TavroProgram &programAt(int row) const;
    TavroProgram &programAt(int row);

    // Stores the record at the end; see insertProgram. Returns whether it was stored.
    bool appendProgram(TavroProgram program, bool skipDuplicate);
    // Stores records read from a library file at the end, in their order, as
    // appendProgram would one by one, but as one insertion for each run of
    // records that needs no question: views of a library of thousands take a
    // batch at once. Without `ask` nobody is asked, as when no receiver is
    // connected: the working library is read this way while the panel already
    // shows the rows that came in, and a start must not put up a dialog.
    void appendPrograms(std::vector<TavroProgram> programs, bool ask);
    // Stores the record at `row`, replacing the record there, or appends it when
    // the row is outside the library. A name that is empty, too long or held by
    // another record is offered for replacement through duplicateProgram; the
    // caller's record carries the final name. Without a receiver, or once it has
    // gone, a taken name takes the next free counter name. With skipDuplicate, a
    // record whose name another record holds is not stored at all. The row is
    // found again after each question, since the library may change while a
    // name dialog is open. Returns whether it was stored.
    bool insertProgram(int row, TavroProgram &program, bool skipDuplicate);
    // A protocol that arrived with nobody to ask about its name (a machine
    // reports it from the USB poll, which must not stop for a dialog): an empty
    // or long name is replaced by `proposedName` (the machine's name), cut to
    // fit, with the counter rule's " (n)" when another protocol holds it. A
    // protocol already stored under such a name with the same steps is not
    // stored again; otherwise as appendProgram with skipDuplicate.
    bool appendUnaskedProgram(TavroProgram program, const QString &proposedName);
    bool isDuplicateName(const TavroProgram &program, int row) const;
    bool containsName(const TavroProgram &program) const;
    void removeProgramAt(int row);
    int count() const;
    // How many records have taken a counter name since the model was made,
    // because their name was taken and nobody could be asked for another.
    int counterNamesGiven() const { return m_counterNamesGiven; }
    // Every record, in library order: what a write of the library copies.
    const std::vector<TavroProgram> &programs() const { return m_programs; }

signals:
    // Asks for another name. The receiver rewrites `name` before returning, so
    // the connection must be direct.
    void duplicateProgram(QString &name);

private:
    bool hasRenameReceiver() const;
    void askForName(QString &name);
    int rowOfName(const std::string &name) const;
    static bool isNameOutOfBounds(const QString &name);
    void rebuildNameIndex() const;
    // The counter name rule for a record nobody can be asked about; `taken`
    // says whether a name is held (in the library or about to be).
    template <typename Taken> static void giveCounterName(TavroProgram &program, Taken taken);

    std::vector<TavroProgram> m_programs;
    // The first row of each name, so that the duplicate test of every record
    // read into a library of thousands does not walk the library. Appends keep
    // it in step; anything else that may move rows or change a name (an insert
    // or removal inside the library, a rename, a record handed out for change)
    // marks it stale, and the next question rebuilds it.
    mutable std::unordered_map<std::string, int> m_firstRowOfName;
    mutable bool m_nameIndexStale = false;
    int m_counterNamesGiven = 0;
    // What the modifiable programAt hands out for a row outside the library.
    TavroProgram m_outOfRange;
};
