// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabLinkIndicator.h"

#include "ui/app/LabLinkBridge.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QToolTip>

namespace {

const char kIndicatorStyle[] = "QLabel { color: #6d6d6d; font-size: 11px; padding-left: 12px; }";

} // namespace

// The bridge is read on every refresh and tooltip, so it has to live as long as the label; the
// refresh at the end shows the current state before any statusChanged arrives.
LabLinkIndicator::LabLinkIndicator(LabLinkBridge *bridge, QWidget *parent) : QLabel(parent), m_bridge(bridge)
{
    setObjectName(QStringLiteral("labLinkIndicator"));
    setStyleSheet(QLatin1String(kIndicatorStyle));
    setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    // Takes only the room the row has to spare.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(0);
    connect(bridge, &LabLinkBridge::statusChanged, this, &LabLinkIndicator::refresh);
    refresh();
}

// The tooltip is built at the moment it opens, so the waiting count in it is current rather than
// whatever it was at the last refresh.
bool LabLinkIndicator::event(QEvent *event)
{
    // The count moves with every state; it is read when the tooltip opens.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        QToolTip::showText(help->globalPos(), m_bridge->statusText() + QLatin1Char('\n') + m_bridge->statusToolTip(),
                           this);
        return true;
    }
    return QLabel::event(event);
}

void LabLinkIndicator::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void LabLinkIndicator::refresh()
{
    const QString text = m_bridge->statusText();
    setAccessibleName(text);
    // One space's width is held back from the room. Before the first layout the width can be zero,
    // so room is not positive and the whole text is set; resizeEvent refreshes again once a width
    // is known. With 200 pixels and a 4-pixel space, the text is cut at 196 pixels.
    const int room = contentsRect().width() - fontMetrics().horizontalAdvance(QLatin1Char(' '));
    setText(room > 0 ? fontMetrics().elidedText(text, Qt::ElideRight, room) : text);
}
