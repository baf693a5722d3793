// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

// The form's on_<object>_<signal> slots are connected by name when the form is
// set up: that is how this class's form is meant to work, and its slots keep
// those names. clazy:excludeall=connect-by-name

#include "protocol/TavroProgram.h"

#include <QScopedPointer>
#include <QWidget>

#include <functional>

class QMessageBox;
class QSortFilterProxyModel;
class SaveProtocolNamePopup;
class TavroProgramModel;

namespace Ui {
class ProgramLibraryLayout;
}

// The library panel: the protocol names sorted on the left, the editor frame
// with Save and Cancel on the right. It keeps no records itself: it edits the
// library model, shows it through a sorting proxy, and asks the user for a new
// name whenever the library refuses one.
class ProgramLibrary : public QWidget
{
    Q_OBJECT

public:
    explicit ProgramLibrary(QWidget *parent = nullptr);
    ~ProgramLibrary() override;

    // Given once, after the library file has been read into the model.
    void setModel(TavroProgramModel *model);
    // The session is ending: nobody is there to answer a name dialog, so the
    // library stops asking and takes counter names for taken ones.
    void stopAskingForNames();

    // Seam that lets tests answer the question asked before a protocol is
    // deleted. A queued answer is used, first in first out, instead of showing
    // the box: it gets the prepared box and acts as the user would, by clicking
    // one of its buttons. A box left without a click keeps the protocol.
    using DeleteAnswer = std::function<void(QMessageBox &box)>;
    static void queueDeleteAnswer(DeleteAnswer answer);
    static int pendingDeleteAnswers();
    static void clearDeleteAnswers();

signals:
    // Asks for the stored record to be sent to a machine. The slot of the
    // same name saves the editor first and then emits it; connections name
    // the one they mean with qOverload.
    void uploadProgram(TavroProgram program); // clazy:exclude=overloaded-signal

public slots:
    void rowChanged(int row);
    void saveProgram();
    void cancelEdit();
    void removeProgram();
    void addProgram();
    void uploadProgram();
    void loadSelectedProgram();
    void duplicateProgramNameAlert(QString &name);
    void on_makeCopyButton_clicked();
    void changeWidthOfFrame(int index);

private:
    // The library row of the selected list row, or -1.
    int selectedRow() const;
    // The first list row showing the name, or 0.
    int viewRowOfName(const QString &name) const;
    void copyProgram();
    // Whether the user confirms deleting the protocol of this name.
    bool confirmDeletion(const QString &name);

    QScopedPointer<Ui::ProgramLibraryLayout> m_ui;
    SaveProtocolNamePopup *m_namePopup = nullptr;
    TavroProgramModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
};
