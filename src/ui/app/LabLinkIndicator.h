// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLabel>

class LabLinkBridge;

// The lab link's state in the window's bottom row: "Lab link: connected to
// host" or "Lab link: not connected (reason)", with the count of states waiting
// to be sent in its tooltip. It never widens the window: a text too long for
// the room left is cut, and whole in the tooltip.
class LabLinkIndicator : public QLabel
{
    Q_OBJECT

public:
    explicit LabLinkIndicator(LabLinkBridge *bridge, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    LabLinkBridge *m_bridge;
};
