// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "library/TavroProgramModel.h"

#include <QtTest>

class TavroProgramModelTest : public QObject
{
    Q_OBJECT

private slots:
    void itemModelShape();
    void dataAndFlags_data();
    void dataAndFlags();
    void setDataRenamesOnlyInTheEditRole();
    void programAtOutsideGivesTheDefault_data();
    void programAtOutsideGivesTheDefault();
    void skippedDuplicateChangesNothing();
    void replacingUnderItsOwnNameAsksNothing();
    void takenNameIsAskedForUntilFree();
    void nameLengthLimit_data();
    void nameLengthLimit();
    void emptyNameLeftEmptyIsStored();
    void rowOutsideAppends_data();
    void rowOutsideAppends();
    void onlyTheFirstEqualNameCounts();
    void unansweredDuplicatesTakeCounterNames();
    void unansweredOverlongNameIsStoredUnchanged();
    void removeProgramAt();

    void libraryChangedWhileAskingKeepsEveryRecord_data();
    void libraryChangedWhileAskingKeepsEveryRecord();
    void askerGoneMidQuestionTakesCounterName();
    void unaskedProgramNames_data();
    void unaskedProgramNames();
};

namespace {

// Starting from defaultProgram gives every other field its default value. For example, lidtemp is
// 105, as skippedDuplicateChangesNothing relies on.
TavroProgram named(const QString &name)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    return program;
}

// The second argument false never skips a duplicate. QVERIFY here returns only from this helper,
// so the calling test goes on after a failed append.
void fill(TavroProgramModel &model, const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(model.appendProgram(named(name), false));
}

// Names are read through programAt, so they come back in row order.
QStringList names(const TavroProgramModel &model)
{
    QStringList result;
    for (int row = 0; row < model.count(); ++row)
        result << model.programAt(row).name();
    return result;
}

// Stands for the user answering the model's rename requests: records every
// name it is asked about and answers from a list. Should the list run out it
// answers with a name no test uses, so that a fault shows as a failed
// comparison instead of an endless loop.
struct RenameAnswers
{
    // The constructor parameter is moved into the member, so the lambda must reach the list
    // through this->replies. The context object is the receiver and is declared last, so it is
    // destroyed first, cutting the connection before the lists go away. The slot answers by
    // writing into the QString it is given by reference.
    RenameAnswers(TavroProgramModel &model, QStringList replies) : replies(std::move(replies))
    {
        QObject::connect(&model, &TavroProgramModel::duplicateProgram, &context, [this](QString &name) {
            asked << name;
            // The fallback includes the count of questions so far, for example "ran out of answers
            // 3", so two fallbacks never repeat one taken name.
            name = this->replies.isEmpty() ? QStringLiteral("ran out of answers %1").arg(asked.size())
                                           : this->replies.takeFirst();
        });
    }

    QStringList replies;
    QStringList asked;
    QObject context;
};

} // namespace

void TavroProgramModelTest::itemModelShape()
{
    TavroProgramModel model;
    fill(model, {"A", "B"});
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 2);
    // The model is a flat table: rows have no parent, indexes carry no internal pointer, and no
    // index has children.
    QVERIFY(!model.parent(model.index(1, 0)).isValid());

    const QModelIndex valid = model.index(1, 1);
    QVERIFY(valid.isValid());
    QCOMPARE(valid.internalPointer(), nullptr);
    QCOMPARE(model.rowCount(valid), 0);

    // Row 2 (equal to the count), row -1, column 2 and any child of a valid index all give invalid
    // indexes.
    QVERIFY(!model.index(2, 0).isValid());
    QVERIFY(!model.index(-1, 0).isValid());
    QVERIFY(!model.index(0, 2).isValid());
    QVERIFY(!model.index(0, 0, valid).isValid());

    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Protocol Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Upload Program"));
    QVERIFY(!model.headerData(2, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    // Header text exists only for horizontal headers in the display role, and only in columns 0
    // and 1.
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::EditRole).isValid());
}

void TavroProgramModelTest::dataAndFlags_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("flags");

    // Only the upload column reports itself editable. Renaming through setData on column 0 still
    // works, so the flags control views, not the model's own renaming.
    const int nameFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int uploadFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    QTest::addRow("name, display") << 0 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Mix")) << nameFlags;
    QTest::addRow("name, edit") << 0 << int(Qt::EditRole) << QVariant(QStringLiteral("Mix")) << nameFlags;
    // Roles other than display and edit give an invalid QVariant.
    QTest::addRow("name, tool tip") << 0 << int(Qt::ToolTipRole) << QVariant() << nameFlags;
    QTest::addRow("upload, display") << 1 << int(Qt::DisplayRole) << QVariant(QStringLiteral("Upload")) << uploadFlags;
    QTest::addRow("upload, edit") << 1 << int(Qt::EditRole) << QVariant(QStringLiteral("Upload")) << uploadFlags;
    QTest::addRow("upload, decoration") << 1 << int(Qt::DecorationRole) << QVariant() << uploadFlags;
}

void TavroProgramModelTest::dataAndFlags()
{
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(int, flags);

    TavroProgramModel model;
    fill(model, {"Mix"});
    const QModelIndex index = model.index(0, column);
    QCOMPARE(model.data(index, role), value);
    QCOMPARE(int(model.flags(index)), flags);
    QVERIFY(!model.data(QModelIndex(), role).isValid());
    QCOMPARE(int(model.flags(QModelIndex())), int(Qt::NoItemFlags));
}

void TavroProgramModelTest::setDataRenamesOnlyInTheEditRole()
{
    TavroProgramModel model;
    fill(model, {"Mix"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // setData renames only with the edit role, in column 0, on a valid index. The rename below is
    // expected to emit no dataChanged.
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("Other"), Qt::DisplayRole));
    QVERIFY(!model.setData(model.index(0, 1), QStringLiteral("Other"), Qt::EditRole));
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("Other"), Qt::EditRole));
    QCOMPARE(names(model), QStringList{"Mix"});

    QVERIFY(model.setData(model.index(0, 0), QStringLiteral("Other"), Qt::EditRole));
    QCOMPARE(names(model), QStringList{"Other"});
    QCOMPARE(changed.count(), 0);
}

void TavroProgramModelTest::programAtOutsideGivesTheDefault_data()
{
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<int>("row");
    QTest::addRow("empty, row 0") << QStringList() << 0;
    QTest::addRow("row -1") << QStringList{"A", "B"} << -1;
    QTest::addRow("row = count") << QStringList{"A", "B"} << 2;
}

void TavroProgramModelTest::programAtOutsideGivesTheDefault()
{
    QFETCH(QStringList, library);
    QFETCH(int, row);

    TavroProgramModel model;
    fill(model, library);
    // The records are compared by serializing the whole protocol message, so any field that
    // differs from the default shows up.
    const PCRProtocol expected = TavroProgram::defaultProgram();

    // Each out-of-range call logs one warning, so each call needs its own ignoreMessage; one
    // missing would fail the test.
    QTest::ignoreMessage(QtWarningMsg, "VornProgramModel::programAt: index out of range!");
    const TavroProgramModel &constModel = model;
    QCOMPARE(constModel.programAt(row).protocol().SerializePartialAsString(), expected.SerializePartialAsString());

    // A caller that changes what it was handed gets the default again next time.
    QTest::ignoreMessage(QtWarningMsg, "VornProgramModel::programAt: index out of range!");
    // The non-const programAt hands back something a caller can change. Such a change must reach
    // neither the next out-of-range result nor the stored rows.
    model.programAt(row).setName(QStringLiteral("changed"));
    QTest::ignoreMessage(QtWarningMsg, "VornProgramModel::programAt: index out of range!");
    QCOMPARE(model.programAt(row).protocol().SerializePartialAsString(), expected.SerializePartialAsString());
    QCOMPARE(names(model), library);
}

void TavroProgramModelTest::skippedDuplicateChangesNothing()
{
    TavroProgramModel model;
    fill(model, {"A", "Mix"});
    // The one reply should never be used: with skipping on, a duplicate is refused without asking.
    RenameAnswers answers(model, {"unused"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    TavroProgram program = named(QStringLiteral("Mix"));
    // Any lidtemp other than the default 105 would show that the stored "Mix" was overwritten.
    program.set_lidtemp(42.0f);
    QVERIFY(!model.appendProgram(program, true));
    QVERIFY(!model.insertProgram(0, program, true));

    QCOMPARE(names(model), (QStringList{"A", "Mix"}));
    QCOMPARE(model.programAt(1).lidtemp(), 105.0f);
    QCOMPARE(answers.asked, QStringList());
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
}

void TavroProgramModelTest::replacingUnderItsOwnNameAsksNothing()
{
    TavroProgramModel model;
    fill(model, {"A", "B", "C", "D", "E"});
    RenameAnswers answers(model, {});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    TavroProgram program = named(QStringLiteral("C"));
    program.set_lidtemp(99.0f);
    // The only other holder of "C" is row 2, the row being replaced, so the name counts as free
    // and no question is asked.
    QVERIFY(model.insertProgram(2, program, false));

    QCOMPARE(answers.asked, QStringList());
    QCOMPARE(names(model), (QStringList{"A", "B", "C", "D", "E"}));
    QCOMPARE(model.programAt(2).lidtemp(), 99.0f);
    // A replacement is a removal followed by an insertion, never a data change.
    QCOMPARE(removed.count(), 1);
    // The signal arguments are parent, first and last, so 2 and 2 mean exactly row 2 was removed
    // and then inserted.
    QCOMPARE(removed.at(0).at(1).toInt(), 2);
    QCOMPARE(removed.at(0).at(2).toInt(), 2);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
}

void TavroProgramModelTest::takenNameIsAskedForUntilFree()
{
    TavroProgramModel model;
    fill(model, {"A", "B", "C", "D", "E"});
    // The first answer is taken too (by row 0); the second is free.
    RenameAnswers answers(model, {"A", "Fresh"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    TavroProgram program = named(QStringLiteral("E"));
    QVERIFY(model.insertProgram(2, program, false));

    // "E" is held by row 4, so it is asked about. The first reply, "A", is held by row 0 and is
    // asked about in turn. "Fresh" is free and is written back into the caller's program.
    QCOMPARE(answers.asked, (QStringList{"E", "A"}));
    QCOMPARE(program.name(), QStringLiteral("Fresh"));
    QCOMPARE(names(model), (QStringList{"A", "B", "Fresh", "D", "E"}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(inserted.count(), 1);
}

void TavroProgramModelTest::nameLengthLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("stored");

    // kMaxNameLength is 27: a name of exactly that length is stored without asking. One more
    // character causes a single question, and the reply "Short" is stored.
    const QString limit(TavroProgramModel::kMaxNameLength, QLatin1Char('x'));
    const QString over = limit + QLatin1Char('y');
    QTest::addRow("27 characters are kept") << limit << QStringList() << limit;
    QTest::addRow("28 characters are offered once") << over << QStringList{over} << QStringLiteral("Short");
}

void TavroProgramModelTest::nameLengthLimit()
{
    QFETCH(QString, name);
    QFETCH(QStringList, asked);
    QFETCH(QString, stored);

    TavroProgramModel model;
    fill(model, {"A"});
    RenameAnswers answers(model, {"Short"});
    QVERIFY(model.appendProgram(named(name), false));
    QCOMPARE(answers.asked, asked);
    QCOMPARE(names(model), (QStringList{"A", stored}));
}

void TavroProgramModelTest::emptyNameLeftEmptyIsStored()
{
    TavroProgramModel model;
    fill(model, {"A"});
    // An empty name is asked about once. An empty reply is then accepted because no other row is
    // empty yet.
    RenameAnswers answers(model, {""});
    QVERIFY(model.appendProgram(named(QString()), false));
    QCOMPARE(answers.asked, QStringList{QString()});
    QCOMPARE(names(model), (QStringList{"A", ""}));

    // A second nameless record is a duplicate and is asked about until it has a name.
    answers.replies = QStringList{"", "Named"};
    QVERIFY(model.appendProgram(named(QString()), false));
    // The second empty name is asked about, the reply "" is still taken and is asked about again,
    // then "Named" is free: three questions in all.
    QCOMPARE(answers.asked.size(), 3);
    QCOMPARE(names(model), (QStringList{"A", "", "Named"}));
}

void TavroProgramModelTest::rowOutsideAppends_data()
{
    QTest::addColumn<int>("row");
    QTest::addRow("row -5") << -5;
    QTest::addRow("row beyond the count") << 7;
    QTest::addRow("row = count") << 2;
}

void TavroProgramModelTest::rowOutsideAppends()
{
    QFETCH(int, row);
    TavroProgramModel model;
    fill(model, {"A", "B"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    TavroProgram program = named(QStringLiteral("C"));
    QVERIFY(model.insertProgram(row, program, false));
    QCOMPARE(names(model), (QStringList{"A", "B", "C"}));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
}

void TavroProgramModelTest::onlyTheFirstEqualNameCounts()
{
    // Two rows holding one name can only come from renaming through setData.
    TavroProgramModel model;
    fill(model, {"Mix", "B", "C"});
    // setData does not check for duplicates, which is how two rows come to hold "Mix".
    QVERIFY(model.setData(model.index(2, 0), QStringLiteral("Mix")));

    // The second argument is a row. A name counts as a duplicate only when the first row holding
    // it is a different row: row 0 itself is not, while rows 2 and 3 are. Comparison is
    // case-sensitive.
    QVERIFY(!model.isDuplicateName(named(QStringLiteral("Mix")), 0));
    QVERIFY(model.isDuplicateName(named(QStringLiteral("Mix")), 2));
    QVERIFY(model.isDuplicateName(named(QStringLiteral("Mix")), 3));
    QVERIFY(!model.isDuplicateName(named(QStringLiteral("mix")), 1));
    QVERIFY(model.containsName(named(QStringLiteral("Mix"))));
    QVERIFY(!model.containsName(named(QStringLiteral("MIX"))));

    RenameAnswers answers(model, {});
    TavroProgram program = named(QStringLiteral("Mix"));
    // Inserting at row 0 replaces the first holder of "Mix", so no question is asked and row 2's
    // copy stays.
    QVERIFY(model.insertProgram(0, program, false));
    QCOMPARE(answers.asked, QStringList());
    QCOMPARE(names(model), (QStringList{"Mix", "B", "Mix"}));
}

void TavroProgramModelTest::unansweredDuplicatesTakeCounterNames()
{
    // Nothing answers the rename request while the library file is read at
    // start-up: the load must neither hang nor lose a protocol.
    TavroProgramModel model;
    // With no slot connected, the model picks a counter name. "Mix" and "Mix (2)" are taken, so it
    // stores "Mix (3)". A suffix without a space, as in "Run(9)", has its number raised in place,
    // giving "Run(10)". Each picked name is logged as a warning.
    fill(model, {"Mix", "Mix (2)"});
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    QTest::ignoreMessage(QtWarningMsg, R"msg(Duplicate protocol name "Mix" stored as "Mix (3)")msg");
    QVERIFY(model.appendProgram(named(QStringLiteral("Mix")), false));
    QTest::ignoreMessage(QtWarningMsg, R"msg(Duplicate protocol name "Run(9)" stored as "Run(10)")msg");
    fill(model, {"Run(9)", "Run(9)"});

    QCOMPARE(names(model), (QStringList{"Mix", "Mix (2)", "Mix (3)", "Run(9)", "Run(10)"}));
    // Three insertions: "Mix (3)", the first "Run(9)" and "Run(10)".
    QCOMPARE(inserted.count(), 3);
}

void TavroProgramModelTest::unansweredOverlongNameIsStoredUnchanged()
{
    const QString over(TavroProgramModel::kMaxNameLength + 5, QLatin1Char('z'));
    TavroProgramModel model;
    // With no slot connected, names that are too long or empty but not taken are stored as they
    // are, neither cut nor numbered.
    fill(model, {over, ""});
    QCOMPARE(names(model), (QStringList{over, ""}));
}

void TavroProgramModelTest::removeProgramAt()
{
    TavroProgramModel model;
    fill(model, {"A", "B", "C"});
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    // Rows out of range are ignored with no signal.
    model.removeProgramAt(-1);
    model.removeProgramAt(3);
    QCOMPARE(removed.count(), 0);

    model.removeProgramAt(1);
    QCOMPARE(names(model), (QStringList{"A", "C"}));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    model.removeProgramAt(1);
    model.removeProgramAt(0);
    QCOMPARE(model.count(), 0);
    QCOMPARE(model.rowCount(), 0);
}

void TavroProgramModelTest::libraryChangedWhileAskingKeepsEveryRecord_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("meanwhile"); // what happens while the name dialog is open
    QTest::addColumn<QStringList>("expected");
    // "B" is saved again under the taken name "A"; the user answers "New".
    QTest::addRow("append, a machine's protocol arrives")
        << 3 << QStringLiteral("append") << QStringList({"A", "B", "C", "From Machine", "New"});
    // Row 1 replaces "B", while row 3 (the count) appends.
    QTest::addRow("replace, a machine's protocol arrives")
        << 1 << QStringLiteral("append") << QStringList({"A", "New", "C", "From Machine"});
    // The replaced record moves up to row 0 during the question, and it is still the one replaced.
    QTest::addRow("replace, a record above is deleted")
        << 1 << QStringLiteral("remove first") << QStringList({"New", "C"});
    // If the record to be replaced is gone, the program is appended rather than overwriting the
    // row that moved into its place.
    QTest::addRow("replace, the replaced record is deleted")
        << 1 << QStringLiteral("remove replaced") << QStringList({"A", "C", "New"});
}

void TavroProgramModelTest::libraryChangedWhileAskingKeepsEveryRecord()
{
    QFETCH(int, row);
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, expected);
    TavroProgramModel model;
    fill(model, {"A", "B", "C"});
    QObject context;
    // The slot changes the model re-entrantly before answering, as a dialog's event loop could.
    QObject::connect(&model, &TavroProgramModel::duplicateProgram, &context, [&](QString &name) {
        // The dialog's event loop runs: the library changes underneath.
        if (meanwhile == QLatin1String("append"))
            model.appendProgram(named(QStringLiteral("From Machine")), true);
        else if (meanwhile == QLatin1String("remove first"))
            model.removeProgramAt(0);
        else
            model.removeProgramAt(1);
        name = QStringLiteral("New");
    });
    TavroProgram program = named(QStringLiteral("A"));
    QVERIFY(model.insertProgram(row, program, false));
    QCOMPARE(names(model), expected);
}

void TavroProgramModelTest::askerGoneMidQuestionTakesCounterName()
{
    // The session ends while the name dialog is up: the dialog is cancelled
    // (the taken name comes back) and nobody is left to ask again.
    TavroProgramModel model;
    fill(model, {"A", "A (2)"});
    QObject asker;
    int asked = 0;
    QMetaObject::Connection question;
    // The slot disconnects itself and leaves the taken name unchanged. When "A" is checked again,
    // no receiver is left, so the model falls back to the counter name: "A (2)" is taken, which
    // gives "A (3)".
    question = QObject::connect(&model, &TavroProgramModel::duplicateProgram, &asker, [&](QString &) {
        ++asked;
        QObject::disconnect(question);
    });
    TavroProgram program = named(QStringLiteral("A"));
    QVERIFY(model.appendProgram(program, false));
    QCOMPARE(asked, 1);
    QCOMPARE(names(model), QStringList({"A", "A (2)", "A (3)"}));
}

void TavroProgramModelTest::unaskedProgramNames_data()
{
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QStringList>("stored");
    // 36 characters, well over the 27-character limit.
    const QString longName = QStringLiteral("A protocol name far beyond the limit");
    QTest::addRow("empty name takes the machine's")
        << QString() << QStringLiteral("Bench 1") << QStringList({"Kept", "Bench 1"});
    QTest::addRow("long name takes the machine's")
        << longName << QStringLiteral("Bench 1") << QStringList({"Kept", "Bench 1"});
    // With neither a usable reported name nor a machine name, "New Protocol" is stored.
    QTest::addRow("machine without a name") << QString() << QString() << QStringList({"Kept", "New Protocol"});
    QTest::addRow("long machine name is cut")
        << QString() << QStringLiteral("A bench whose name runs on and on")
        << QStringList({"Kept", QStringLiteral("A bench whose name runs on and on").left(27)});
    // "Kept" is already held by a record with different steps (lidtemp 99), so the counter suffix
    // is added.
    QTest::addRow("name held by other steps takes the counter")
        << QString() << QStringLiteral("Kept") << QStringList({"Kept", "Kept (2)"});
    QTest::addRow("good name is stored as reported")
        << QStringLiteral("Fine") << QStringLiteral("Bench 1") << QStringList({"Kept", "Fine"});
}

void TavroProgramModelTest::unaskedProgramNames()
{
    QFETCH(QString, reported);
    QFETCH(QString, machine);
    QFETCH(QStringList, stored);
    TavroProgramModel model;
    TavroProgram kept = named(QStringLiteral("Kept"));
    // A lidtemp different from the default makes this record's steps differ from the one the
    // machine reports.
    kept.mutableProtocol()->set_lidtemp(99);
    QVERIFY(model.appendProgram(kept, false));
    // Any question would open a dialog inside the USB poll.
    RenameAnswers answers(model, {});

    // appendUnaskedProgram never raises the rename signal. It settles names itself, so the empty
    // slot list stays empty.
    QVERIFY(model.appendUnaskedProgram(named(reported), machine));
    QCOMPARE(names(model), stored);
    QVERIFY(answers.asked.isEmpty());
    // Reported again at the next attachment: stored once.
    QVERIFY(!model.appendUnaskedProgram(named(reported), machine));
    QCOMPARE(names(model), stored);
}

QTEST_GUILESS_MAIN(TavroProgramModelTest)
#include "TavroProgramModelTest.moc"
