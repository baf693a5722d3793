// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QMessageBox>

// The program's modal warning box: the dark look and one OK button drawn as an
// image. Callers set the (rich) text and run it with exec().
class AlertMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    AlertMessageBox();
    ~AlertMessageBox() override;

    // Adds the Cancel button beside OK, for a box that asks OK or Cancel.
    void addCancelButton();
    // Whether the box was left by its OK button.
    bool wasConfirmed() const;
};
