// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/ProgramLibrary.h"
#include "LibraryRecords.h"
#include "library/TavroProgramModel.h"
#include "ui/editors/ProgrammingWidget.h"
#include "ui/library/PushButtonDelegate.h"
#include "ui/library/RowSelectionTable.h"
#include "ui/library/SaveProtocolNamePopup.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QtTest>

// Each private slot runs as one Qt Test function, in declaration order. Qt Test calls initTestCase
// once before the first one and cleanup after every one, so cleanup can check the answer queues
// that each test leaves behind.
class ProgramLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void lookAndWiring();
    void emptyLibraryAddsNewProtocols();
    void firstSortedNameIsShownAtStart();
    void listStaysSorted();
    void saveKeepingTheNameAsksNothing();
    void saveUnderATakenName_data();
    void saveUnderATakenName();
    void saveWithNothingSelectedAppends();
    void cancelReloadsTheStoredRecord();
    void copyAppendsUnderACopyName();
    void copyOfATakenCopyAsksAgain();
    void overlongCopyNameIsToldFirst();
    void remove_data();
    void remove();
    void removeOnly();
    void removeAsksFirstNamingTheProtocol_data();
    void removeAsksFirstNamingTheProtocol();
    void doubleClickUploadsTheStoredRecord();
    void uploadSlotSavesFirst();
    void uploadButtonDelegate();
    void frameFollowsTheProtocolKind();

private:
    // Builds a library model from a list of names, then hands it to a panel. The panel therefore
    // starts with every record present and the first sorted row already selected.
    struct Fixture
    {
        explicit Fixture(const QStringList &names);
        // Both lookups go by object name and give nullptr if no child has that name, so a renamed
        // widget shows up as a crash in the test that uses it.
        RowSelectionTable *list() const { return panel.findChild<RowSelectionTable *>("programList"); }
        ProgrammingWidget *editor() const { return panel.findChild<ProgrammingWidget *>("programEditor"); }
        // shownNames follows the view's sorted order, while libraryNames follows the model's
        // storage order. The removal and rename tests depend on the two orders differing.
        QStringList shownNames() const;
        QString selectedName() const;
        QStringList libraryNames() const;
        // Fails the current test if no button has the given object name.
        void click(const char *button) const;

        // Declared before panel so it is built first and destroyed last. The panel is given this
        // model's address and must never outlive it.
        TavroProgramModel model;
        ProgramLibrary panel;
    };
};

namespace {

// A PCR record told apart from others of its name by its annealing temperature.
TavroProgram record(const QString &name, float annealing = 60.0f)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    // The third step's target is the value annealingOf reads back.
    program.mutable_steps(2)->set_target(annealing);
    return program;
}

float annealingOf(const TavroProgram &program)
{
    // Returns -1 when the record does not have the PCR step count, such as a ramp record. A
    // comparison then fails instead of reading a step that may not exist.
    return program.steps_size() == TavroProgram::kPcrStepCount ? program.steps(2).target() : -1.0f;
}

// Queues the user's answer in the name dialog: the proposal is recorded, then
// `typed` (if any) replaces it, then the dialog's button is clicked.
void answerNameDialog(QStringList *proposals, const QString &typed, bool rename = true)
{
    // Captures by value, so the queued answer stays valid after this helper returns. The caller's
    // proposals list must outlive the dialog, which the tests' local lists do.
    SaveProtocolNamePopup::queueAnswer([=](SaveProtocolNamePopup &dialog) {
        proposals->append(dialog.chosenName());
        // A null string leaves the proposed name in the field. An empty but non-null string would
        // still overwrite it with nothing.
        if (!typed.isNull())
            dialog.findChild<QLineEdit *>("lineEdit")->setText(typed);
        QTest::mouseClick(dialog.findChild<QPushButton *>(rename ? "RenameButton" : "CancelButton"), Qt::LeftButton);
    });
}

// What a windowing system delivers for a double click: the second press
// arrives as a double-click event.
void doubleClick(QWidget *widget, const QPoint &position)
{
    // The press and release of a single click come first, then the double-click event, then a
    // second release. A window system delivers the same sequence for a real double click.
    QTest::mouseClick(widget, Qt::LeftButton, {}, position);
    QMouseEvent second(QEvent::MouseButtonDblClick, position, widget->mapToGlobal(position), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, position);
}

// Answers the question asked before a deletion by clicking one of its buttons.
ProgramLibrary::DeleteAnswer clickDelete(QMessageBox::StandardButton button)
{
    // Returns a DeleteAnswer that clicks the given standard button of the question box.
    return [button](QMessageBox &box) { box.button(button)->click(); };
}

} // namespace

ProgramLibraryTest::Fixture::Fixture(const QStringList &names)
{
    // The records are appended before setModel, so the panel never sees an empty library first.
    for (const QString &name : names)
        model.appendProgram(record(name), false);
    panel.setModel(&model);
    panel.resize(900, 600);
}

QStringList ProgramLibraryTest::Fixture::shownNames() const
{
    QStringList names;
    // The view's model is the sorting proxy checked in lookAndWiring, so rows come out in display
    // order and only the name column is read.
    const QAbstractItemModel *shown = list()->model();
    for (int row = 0; row < shown->rowCount(); ++row)
        names << shown->index(row, 0).data().toString();
    return names;
}

QString ProgramLibraryTest::Fixture::selectedName() const
{
    const QModelIndexList rows = list()->selectionModel()->selectedRows();
    // Gives a null string when nothing is selected. Null and empty QStrings compare equal, so the
    // "" rows in remove_data match this value.
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

QStringList ProgramLibraryTest::Fixture::libraryNames() const
{
    QStringList names;
    // Storage order, which sorting and header clicks do not change.
    for (int row = 0; row < model.count(); ++row)
        names << model.programAt(row).name();
    return names;
}

void ProgramLibraryTest::Fixture::click(const char *button) const
{
    QAbstractButton *target = panel.findChild<QAbstractButton *>(QLatin1String(button));
    // QVERIFY2 only returns from this helper and uses the button name as its failure message. The
    // calling test keeps running but is already marked failed.
    QVERIFY2(target, button);
    QTest::mouseClick(target, Qt::LeftButton);
}

void ProgramLibraryTest::initTestCase()
{
    // Registers the resource bundle so the :/Resources images named in the style sheets resolve.
    Q_INIT_RESOURCE(cyclora);
    // QSignalSpy stores signal arguments as QVariant, so TavroProgram must be a registered
    // metatype for the upload spies and value<TavroProgram>() to work.
    qRegisterMetaType<TavroProgram>();
}

void ProgramLibraryTest::cleanup()
{
    // A dialog the test expected must have been shown, and only those.
    const int unusedAnswers = SaveProtocolNamePopup::pendingAnswers();
    const int unusedNoticeAnswers = SaveProtocolNamePopup::pendingNoticeAnswers();
    const int unusedDeleteAnswers = ProgramLibrary::pendingDeleteAnswers();
    SaveProtocolNamePopup::clearAnswers();
    ProgramLibrary::clearDeleteAnswers();
    QCOMPARE(unusedAnswers, 0);
    QCOMPARE(unusedNoticeAnswers, 0);
    QCOMPARE(unusedDeleteAnswers, 0);
}

void ProgramLibraryTest::lookAndWiring()
{
    // Two names given out of order, so there is something for the proxy to sort.
    Fixture f({"B", "A"});
    RowSelectionTable *list = f.list();
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->focusPolicy(), Qt::NoFocus);
    QCOMPARE(list->maximumWidth(), 304);
    QVERIFY(list->isSortingEnabled());
    QVERIFY(list->isAnimated());
    QVERIFY(list->header()->isSortIndicatorShown());
    QVERIFY(list->isColumnHidden(TavroProgramModel::UploadColumn));
    QVERIFY(!list->isColumnHidden(TavroProgramModel::NameColumn));
    QVERIFY(qobject_cast<PushButtonDelegate *>(list->itemDelegateForColumn(TavroProgramModel::UploadColumn)));
    QCOMPARE(list->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::white));
    QCOMPARE(list->palette().color(QPalette::Disabled, QPalette::Text), QColor(120, 120, 120));

    // dynamicSortFilter makes the proxy re-sort when the source model changes. Case-insensitive
    // sorting puts "apple" before "Apricot" before "banana" before "Cherry".
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(list->model());
    QVERIFY(proxy);
    QCOMPARE(proxy->sourceModel(), &f.model);
    QVERIFY(proxy->dynamicSortFilter());
    QCOMPARE(proxy->sortCaseSensitivity(), Qt::CaseInsensitive);

    const QWidget *frame = f.panel.findChild<QWidget *>("frame");
    QCOMPARE(frame->minimumWidth(), 600);
    QCOMPARE(frame->maximumWidth(), 600);
    QCOMPARE(frame->minimumHeight(), 450);
    QCOMPARE(frame->styleSheet(), QStringLiteral("QFrame#frame{background-color: #737372; border-radius: 10px}"));
    QCOMPARE(f.panel.findChild<QWidget *>("addProgram")->styleSheet(),
             QStringLiteral("QPushButton:pressed {background-image: url(:/Resources/new-protocol-down.png); "
                            "border-style: none;} QPushButton{background-image: "
                            "url(:/Resources/new-protocol-up.png); border-style: none;}"));
    QCOMPARE(f.panel.findChild<QWidget *>("cancelButton")->styleSheet(),
             QStringLiteral("QToolButton:pressed {background-image: url(:/Resources/cancel-down.png); "
                            "border-style: none;} QToolButton{background-image: url(:/Resources/cancel-up.png); "
                            "border-style: none;}"));

    // The sheet's rules are joined by runs of 31 spaces and the sheet ends in a single space.
    // Chopping that last space and splitting on the gap gives exactly four rules, of which the
    // second is the item rule.
    const QString gap(31, QLatin1Char(' '));
    const QString sheet = list->styleSheet();
    QVERIFY(sheet.endsWith(QStringLiteral("#programList::item:hover{ border: 1px solid #868685;} ")));
    const QStringList rules = sheet.chopped(1).split(gap);
    QCOMPARE(rules.size(), 4);
    QCOMPARE(rules.at(1), QStringLiteral("#programList::item{color: white; font-size: 12px; font-family: 'Arial'; "
                                         "height: 20; }"));

    // The editor is editable: its chooser is there to pick a protocol kind.
    QVERIFY(!f.editor()->findChild<QComboBox *>("protocolType")->isHidden());
}

// An empty library leaves the editor holding a fresh "New Protocol" with no row selected.
void ProgramLibraryTest::emptyLibraryAddsNewProtocols()
{
    Fixture f({});
    QCOMPARE(f.editor()->program().name(), QStringLiteral("New Protocol"));
    QCOMPARE(f.list()->selectedViewRow(), -1);

    // Each add appends a record and selects it. A taken name gets a counter, so three adds give
    // "New Protocol", "New Protocol (2)" and "New Protocol (3)", and the editor follows the last
    // one.
    f.click("addProgram");
    QCOMPARE(f.libraryNames(), QStringList{"New Protocol"});
    QCOMPARE(f.selectedName(), QStringLiteral("New Protocol"));

    f.click("addProgram");
    f.click("addProgram");
    QCOMPARE(f.libraryNames(), (QStringList{"New Protocol", "New Protocol (2)", "New Protocol (3)"}));
    QCOMPARE(f.selectedName(), QStringLiteral("New Protocol (3)"));
    QCOMPARE(f.editor()->program().name(), QStringLiteral("New Protocol (3)"));
}

void ProgramLibraryTest::firstSortedNameIsShownAtStart()
{
    // Built without Fixture so each record can carry its own annealing value. Case-insensitively
    // "Apple" sorts before "zebra", so view row 0 is storage row 1 and the editor reads 51.
    TavroProgramModel model;
    model.appendProgram(record("zebra", 50.0f), false);
    model.appendProgram(record("Apple", 51.0f), false);
    ProgramLibrary panel;
    panel.setModel(&model);
    const auto *list = panel.findChild<RowSelectionTable *>("programList");
    QCOMPARE(list->selectedViewRow(), 0);
    const TavroProgram shown = panel.findChild<ProgrammingWidget *>("programEditor")->program();
    QCOMPARE(shown.name(), QStringLiteral("Apple"));
    QCOMPARE(annealingOf(shown), 51.0f);
}

void ProgramLibraryTest::listStaysSorted()
{
    Fixture f({"banana", "Cherry", "apple"});
    QCOMPARE(f.shownNames(), (QStringList{"apple", "banana", "Cherry"}));

    // Appended straight to the model, bypassing the panel. The dynamic proxy still places
    // "Apricot" between "apple" and "banana".
    f.model.appendProgram(record("Apricot"), false);
    QCOMPARE(f.shownNames(), (QStringList{"apple", "Apricot", "banana", "Cherry"}));

    // Renaming the selected protocol by saving it moves it to its new place.
    f.list()->selectRow(2);
    QCOMPARE(f.selectedName(), QStringLiteral("banana"));
    f.editor()->loadProgram(record("aardvark"));
    f.click("saveButton");
    QCOMPARE(f.shownNames(), (QStringList{"aardvark", "apple", "Apricot", "Cherry"}));
    QCOMPARE(f.selectedName(), QStringLiteral("aardvark"));
    // The rename happens in place: storage slot 0, which held banana, now holds aardvark. Only the
    // view moves it to the top, and the selection moves with it.
    QCOMPARE(f.libraryNames(), (QStringList{"aardvark", "Cherry", "apple", "Apricot"}));

    // The header reverses the order.
    f.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    QHeaderView *header = f.list()->header();
    // Clicking five pixels into section 0 toggles the sort to descending. The panel must be shown
    // first so the header has real geometry.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    QCOMPARE(f.shownNames(), (QStringList{"Cherry", "Apricot", "apple", "aardvark"}));
}

void ProgramLibraryTest::saveKeepingTheNameAsksNothing()
{
    Fixture f({"Mix", "Other"});
    QCOMPARE(f.selectedName(), QStringLiteral("Mix"));
    QStringList proposals;
    // A queued answer that is never used stays pending. The check on pendingAnswers below is what
    // proves no dialog appeared.
    answerNameDialog(&proposals, "tripwire"); // must stay unused
    QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);

    f.editor()->loadProgram(record("Mix", 55.5f));
    f.click("saveButton");

    QCOMPARE(proposals, QStringList());
    QCOMPARE(SaveProtocolNamePopup::pendingAnswers(), 1);
    // Cleared by hand, because cleanup would otherwise report the deliberately unused answer.
    SaveProtocolNamePopup::clearAnswers();
    // Exactly one rowsRemoved, yet the order is still Mix, Other: the stored record is replaced at
    // its own row, and the 55.5 contents land in slot 0.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(f.libraryNames(), (QStringList{"Mix", "Other"}));
    QCOMPARE(annealingOf(f.model.programAt(0)), 55.5f);
    QCOMPARE(f.selectedName(), QStringLiteral("Mix"));
}

void ProgramLibraryTest::saveUnderATakenName_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QStringList>("library");
    // With the name "Mix" taken, the selected "Other" is renamed "Fresh". On cancel it keeps the
    // name "Other", while its contents are replaced in both rows.
    QTest::addRow("renamed in the dialog") << true << QStringList{"Mix", "Fresh"};
    QTest::addRow("dialog cancelled keeps the old name") << false << QStringList{"Mix", "Other"};
}

void ProgramLibraryTest::saveUnderATakenName()
{
    QFETCH(bool, rename);
    QFETCH(QStringList, library);

    Fixture f({"Mix", "Other"});
    f.list()->selectRow(1);
    QCOMPARE(f.selectedName(), QStringLiteral("Other"));
    QStringList proposals;
    answerNameDialog(&proposals, "Fresh", rename);

    f.editor()->loadProgram(record("Mix", 57.5f));
    f.click("saveButton");

    // The taken name is proposed with " (copy)" appended.
    QCOMPARE(proposals, QStringList{"Mix (copy)"});
    QCOMPARE(f.libraryNames(), library);
    // Either way the edited contents replace the selected record, and stay selected.
    QCOMPARE(annealingOf(f.model.programAt(1)), 57.5f);
    QCOMPARE(annealingOf(f.model.programAt(0)), 60.0f);
    QCOMPARE(f.selectedName(), library.at(1));
}

void ProgramLibraryTest::saveWithNothingSelectedAppends()
{
    Fixture f({"Mix", "Other"});
    f.list()->clearSelection();
    f.editor()->loadProgram(record("Zulu", 52.0f));
    f.click("saveButton");
    // With no selection, saving appends at the end of storage instead of replacing a record.
    QCOMPARE(f.libraryNames(), (QStringList{"Mix", "Other", "Zulu"}));
    QCOMPARE(annealingOf(f.model.programAt(2)), 52.0f);
    // The first row is selected, which need not be the new record.
    QCOMPARE(f.selectedName(), QStringLiteral("Mix"));
}

void ProgramLibraryTest::cancelReloadsTheStoredRecord()
{
    Fixture f({"Mix"});
    f.editor()->loadProgram(record("Changed", 45.0f));
    f.click("cancelButton");
    const TavroProgram shown = f.editor()->program();
    QCOMPARE(shown.name(), QStringLiteral("Mix"));
    QCOMPARE(annealingOf(shown), 60.0f);

    // With nothing selected there is nothing to go back to.
    f.list()->clearSelection();
    f.editor()->loadProgram(record("Changed", 45.0f));
    f.click("cancelButton");
    // Cancel with no selection leaves the editor's unsaved contents as they were.
    QCOMPARE(f.editor()->program().name(), QStringLiteral("Changed"));
}

void ProgramLibraryTest::copyAppendsUnderACopyName()
{
    Fixture f({"Mix"});
    // The copy is made from the editor's contents, not from the stored record.
    f.editor()->loadProgram(record("Mix", 64.0f));
    f.click("makeCopyButton");
    // "Mix (copy)" is free, so no dialog is shown and the copy is appended and selected.
    QCOMPARE(f.libraryNames(), (QStringList{"Mix", "Mix (copy)"}));
    QCOMPARE(annealingOf(f.model.programAt(1)), 64.0f);
    QCOMPARE(annealingOf(f.model.programAt(0)), 60.0f);
    QCOMPARE(f.selectedName(), QStringLiteral("Mix (copy)"));
}

void ProgramLibraryTest::copyOfATakenCopyAsksAgain()
{
    Fixture f({"Mix", "Mix (copy)"});
    QCOMPARE(f.selectedName(), QStringLiteral("Mix"));
    QStringList proposals;
    // Cancel while adding leaves the name taken, so the dialog comes again.
    answerNameDialog(&proposals, QString(), false);
    answerNameDialog(&proposals, "Mix 2");
    f.click("makeCopyButton");

    QCOMPARE(proposals, (QStringList{"Mix (copy) (copy)", "Mix (copy)"}));
    QCOMPARE(f.libraryNames(), (QStringList{"Mix", "Mix (copy)", "Mix 2"}));
}

void ProgramLibraryTest::overlongCopyNameIsToldFirst()
{
    // A name already at the maximum length, so adding " (copy)" makes it too long.
    const QString name(TavroProgramModel::kMaxNameLength, QLatin1Char('n'));
    Fixture f({name});
    QStringList events;
    SaveProtocolNamePopup::queueNoticeAnswer(
        [&](QMessageBox &box) { events << QStringLiteral("notice: ") + box.windowTitle(); });
    SaveProtocolNamePopup::queueAnswer([&](SaveProtocolNamePopup &dialog) {
        events << QStringLiteral("dialog: ") + dialog.chosenName();
        dialog.findChild<QLineEdit *>("lineEdit")->setText("Short copy");
        QTest::mouseClick(dialog.findChild<QPushButton *>("RenameButton"), Qt::LeftButton);
    });
    f.click("makeCopyButton");
    // The notice titled "Name too long." comes before the name dialog. The dialog then proposes
    // the doubled copy name cut to its first 27 characters, and the user replaces it with "Short
    // copy".
    QCOMPARE(events, (QStringList{"notice: Name too long.", "dialog: " + QString(name + " (copy) (copy)").left(27)}));
    QCOMPARE(f.libraryNames(), (QStringList{name, "Short copy"}));
}

void ProgramLibraryTest::remove_data()
{
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QString>("shownAfter");

    // Library order differs from the sorted order on purpose.
    const QStringList library{"delta", "alpha", "charlie", "bravo"};
    QTest::addRow("middle row selects the row above") << library << "charlie"
                                                      << "bravo"
                                                      << "bravo";
    QTest::addRow("first shown, not last in the library, leaves nothing selected") << library << "alpha"
                                                                                   << ""
                                                                                   << "alpha";
    QTest::addRow("last in the library selects the last shown row") << library << "bravo"
                                                                    << "delta"
                                                                    << "delta";
}

void ProgramLibraryTest::remove()
{
    QFETCH(QStringList, library);
    QFETCH(QString, removed);
    QFETCH(QString, selectedAfter);
    QFETCH(QString, shownAfter);

    Fixture f(library);
    // indexOf over shownNames gives the view row, not the storage row.
    f.list()->selectRow(f.shownNames().indexOf(removed));
    QCOMPARE(f.selectedName(), removed);
    ProgramLibrary::queueDeleteAnswer(clickDelete(QMessageBox::Ok));
    f.click("removeProgram");

    QStringList remaining = library;
    remaining.removeOne(removed);
    QCOMPARE(f.libraryNames(), remaining);
    QCOMPARE(f.selectedName(), selectedAfter);
    QCOMPARE(f.editor()->program().name(), shownAfter);

    // Nothing selected: Remove does nothing.
    f.list()->clearSelection();
    f.click("removeProgram");
    QCOMPARE(f.libraryNames(), remaining);
}

void ProgramLibraryTest::removeAsksFirstNamingTheProtocol_data()
{
    QTest::addColumn<QString>("removed");
    QTest::addColumn<int>("button"); // QMessageBox::NoButton: the box closed without a click
    QTest::addColumn<bool>("deleted");
    // The name contains markup and an entity. Because the box uses plain text, the question must
    // show them literally.
    QTest::addRow("OK deletes") << "Mix <b>&amp;</b> go" << int(QMessageBox::Ok) << true;
    QTest::addRow("Cancel keeps") << "Mix <b>&amp;</b> go" << int(QMessageBox::Cancel) << false;
    QTest::addRow("closing the box keeps") << "Other" << int(QMessageBox::NoButton) << false;
}

void ProgramLibraryTest::removeAsksFirstNamingTheProtocol()
{
    QFETCH(QString, removed);
    QFETCH(int, button);
    QFETCH(bool, deleted);
    const QStringList library = {"Mix <b>&amp;</b> go", "Other"};
    Fixture f(library);
    f.list()->selectRow(f.shownNames().indexOf(removed));
    QString asked;
    QString title;
    bool defaultIsCancel = false;
    ProgramLibrary::queueDeleteAnswer([&](QMessageBox &box) {
        asked = box.text();
        title = box.windowTitle();
        defaultIsCancel = box.defaultButton() == box.button(QMessageBox::Cancel);
        // A failure here only returns from the lambda, but Qt Test still records it against the
        // running test.
        QCOMPARE(box.textFormat(), Qt::PlainText);
        if (button != QMessageBox::NoButton)
            box.button(QMessageBox::StandardButton(button))->click();
    });
    f.click("removeProgram");

    QCOMPARE(title, QStringLiteral("Delete Protocol"));
    QCOMPARE(asked,
             QStringLiteral("Delete the protocol \"%1\" from the library?\nThis cannot be undone.").arg(removed));
    QVERIFY(defaultIsCancel);
    QStringList remaining = library;
    if (deleted)
        remaining.removeOne(removed);
    QCOMPARE(f.libraryNames(), remaining);
    // Mix sorts before Other, so deleting it leaves nothing selected, following the
    // first-shown-row case in remove_data.
    QCOMPARE(f.selectedName(), deleted ? QString() : removed);
}

void ProgramLibraryTest::removeOnly()
{
    Fixture f({"Only"});
    f.editor()->loadProgram(record("Only", 40.0f));
    ProgramLibrary::queueDeleteAnswer(clickDelete(QMessageBox::Ok));
    f.click("removeProgram");
    // Removing the last record empties the library. The editor falls back to a fresh "New
    // Protocol" reading 60, not the 40 loaded before.
    QCOMPARE(f.model.count(), 0);
    QCOMPARE(f.list()->selectedViewRow(), -1);
    const TavroProgram shown = f.editor()->program();
    QCOMPARE(shown.name(), QStringLiteral("New Protocol"));
    QCOMPARE(annealingOf(shown), 60.0f);
}

void ProgramLibraryTest::doubleClickUploadsTheStoredRecord()
{
    Fixture f({"Mix", "Other"});
    // Shown and exposed so visualRect and the mouse events act on real geometry.
    f.panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.panel));
    f.list()->selectRow(1);
    QCOMPARE(f.selectedName(), QStringLiteral("Other"));
    // QOverload picks the signal carrying a TavroProgram. uploadProgram also has an overload with
    // no arguments, which is called in uploadSlotSavesFirst.
    QSignalSpy uploads(&f.panel, QOverload<TavroProgram>::of(&ProgramLibrary::uploadProgram));

    // Edited to a taken name: the upload waits for the rename and sends the stored record.
    f.editor()->loadProgram(record("Mix", 66.0f));
    QStringList proposals;
    answerNameDialog(&proposals, "Renamed");
    const QRect row = f.list()->visualRect(f.list()->model()->index(1, 0));
    doubleClick(f.list()->viewport(), row.center());

    QCOMPARE(proposals, QStringList{"Mix (copy)"});
    QCOMPARE(uploads.count(), 1);
    const TavroProgram sent = uploads.at(0).at(0).value<TavroProgram>();
    QCOMPARE(sent.name(), QStringLiteral("Renamed"));
    QCOMPARE(annealingOf(sent), 66.0f);
    QCOMPARE(f.libraryNames(), (QStringList{"Mix", "Renamed"}));
    // The protocol sent serializes to the same bytes as the record now stored in slot 1.
    QCOMPARE(sent.protocol().SerializePartialAsString(), f.model.programAt(1).protocol().SerializePartialAsString());
}

void ProgramLibraryTest::uploadSlotSavesFirst()
{
    // The main window's upload button, with nothing selected: the edited
    // protocol is stored and the record at the then selected row is sent.
    Fixture f({"Mix"});
    f.list()->clearSelection();
    f.editor()->loadProgram(record("Alpha", 48.0f));
    QSignalSpy uploads(&f.panel, QOverload<TavroProgram>::of(&ProgramLibrary::uploadProgram));
    // Calls the overload with no arguments directly. The edited Alpha is appended and sorts before
    // Mix, so the then selected first row is the new record, which is the one sent.
    f.panel.uploadProgram();
    QCOMPARE(uploads.count(), 1);
    QCOMPARE(f.libraryNames(), (QStringList{"Mix", "Alpha"}));
    const TavroProgram sent = uploads.at(0).at(0).value<TavroProgram>();
    QCOMPARE(sent.name(), QStringLiteral("Alpha"));
    QCOMPARE(annealingOf(sent), 48.0f);
}

void ProgramLibraryTest::uploadButtonDelegate()
{
    PushButtonDelegate delegate;
    QSignalSpy pressed(&delegate, &PushButtonDelegate::pressed);
    QSignalSpy released(&delegate, &PushButtonDelegate::released);
    TavroProgramModel model;
    model.appendProgram(record("Mix"), false);
    const QModelIndex upload = model.index(0, TavroProgramModel::UploadColumn);

    QWidget host;
    // Parented to host but owned by the scoped pointer, which is declared later and so is
    // destroyed first. Deleting a child detaches it from its parent, so host never deletes it a
    // second time.
    QScopedPointer<QWidget> editor(delegate.createEditor(&host, QStyleOptionViewItem(), upload));
    auto *button = qobject_cast<QPushButton *>(editor.data());
    QVERIFY(button);
    // Loading the data sets the text, holds the button down and emits pressed once.
    delegate.setEditorData(button, upload);
    QCOMPARE(button->text(), QStringLiteral("Upload"));
    QVERIFY(button->isDown());
    QCOMPARE(pressed.count(), 1);

    // A real click emits pressed again and released once, which gives the counts 2 and 1.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(released.count(), 1);

    // Writing the button back leaves the library's names alone.
    delegate.setModelData(button, &model, upload);
    QCOMPARE(model.programAt(0).name(), QStringLiteral("Mix"));

    // It draws without a view.
    QImage image(120, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    delegate.paint(&painter, option, upload);
}

void ProgramLibraryTest::frameFollowsTheProtocolKind()
{
    Fixture f({"Mix"});
    auto *chooser = f.editor()->findChild<QComboBox *>("protocolType");
    const QWidget *frame = f.panel.findChild<QWidget *>("frame");

    // The chooser's indexes match the widget's protocol-kind values. Ramp and heat-block kinds
    // narrow the frame to 360, and PCR restores 600 by 450.
    chooser->setCurrentIndex(ProgrammingWidget::LinearRampProtocol);
    QCOMPARE(frame->minimumWidth(), 360);
    QCOMPARE(frame->maximumWidth(), 360);
    chooser->setCurrentIndex(ProgrammingWidget::HeatBlockProtocol);
    QCOMPARE(frame->maximumWidth(), 360);
    chooser->setCurrentIndex(ProgrammingWidget::PcrProtocol);
    QCOMPARE(frame->minimumWidth(), 600);
    QCOMPARE(frame->maximumWidth(), 600);
    QCOMPARE(frame->minimumHeight(), 450);

    // Selecting a ramp record narrows it too.
    f.model.appendProgram(rampProgram("Ramp", 70.0f, 40.0f, 600), false);
    f.list()->selectRow(f.shownNames().indexOf("Ramp"));
    QCOMPARE(frame->maximumWidth(), 360);
}

// Creates the application and runs every test slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(ProgramLibraryTest)
#include "ProgramLibraryTest.moc"
