// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/AlertMessageBox.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace {
// The box is never narrower than this, however short its text.
constexpr int kMinimumWidth = 300;
constexpr QSize kOkButtonSize(101, 30);

QString pictureButtonSheet(const char *picture)
{
    return QStringLiteral("QPushButton{background-image: url(:/Resources/%1-up.png); border-style:none }"
                          "                      "
                          "QPushButton:pressed{background-image: url(:/Resources/%1-down.png); "
                          "border-style:none }")
        .arg(QLatin1String(picture));
}
// The button shows only its picture; the name and tip are for screen readers
// and the pointer.
void showPicture(QPushButton *button, const char *picture, const QString &name, const QString &tip)
{
    button->setStyleSheet(pictureButtonSheet(picture));
    button->setText(QString());
    button->setFixedSize(kOkButtonSize);
    button->setAccessibleName(name);
    button->setToolTip(tip);
}
} // namespace

AlertMessageBox::AlertMessageBox() : QMessageBox()
{
    // The message box's own grid owns the spacer once it is added.
    auto *spacer = new QSpacerItem(kMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (grid)
        grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
    else
        delete spacer;

    setModal(true);
    setWindowTitle(QMessageBox::tr("Warning"));
    setStyleSheet(QStringLiteral("background-color: #333333;text-align: center; border-width: 0px;color:white}"));

    QPushButton *ok = addButton(QMessageBox::Ok);
    showPicture(ok, "ok", tr("OK"), tr("Accept and close this message"));
}

AlertMessageBox::~AlertMessageBox() = default;

void AlertMessageBox::addCancelButton()
{
    QPushButton *cancel = addButton(QMessageBox::Cancel);
    showPicture(cancel, "cancel", tr("Cancel"), tr("Close this message without going ahead"));
    setDefaultButton(cancel);
}

bool AlertMessageBox::wasConfirmed() const
{
    return clickedButton() != nullptr && clickedButton() == button(QMessageBox::Ok);
}
