#pragma once

#include <QMainWindow>
#include <QScopedPointer>

namespace Ui {
class PCRGuiUI;
}

// The program's one main window.
class PCRGui : public QMainWindow
{
    Q_OBJECT

public:
    PCRGui(QWidget *parent, Qt::WindowFlags flags, const QString &applicationDirectory);
    ~PCRGui() override;

    static QString windowTitleText();

private:
    QScopedPointer<Ui::PCRGuiUI> m_ui;
};
