// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/FocusMarker.h"

#include <QApplication>
#include <QEvent>
#include <QFocusFrame>

namespace {

// The blue of the selected tab, so the ring reads as part of the theme.
const char kRingStyleSheet[] = "QFocusFrame{border: 2px solid #04a1df;}";

} // namespace

FocusMarker::FocusMarker(QObject *parent) : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    follow(QApplication::focusWidget());
}

FocusMarker::~FocusMarker()
{
    if (m_widget)
        m_widget->removeEventFilter(this);
    // The ring belongs to the parent of the control it marks; one that never
    // found a control has no parent.
    if (m_ring && !m_ring->parent())
        delete m_ring;
}

QWidget *FocusMarker::markedWidget() const
{
    return m_ring ? m_ring->widget() : nullptr;
}

QString FocusMarker::ringStyleSheet()
{
    return QLatin1String(kRingStyleSheet);
}

void FocusMarker::follow(QWidget *widget)
{
    if (m_widget)
        m_widget->removeEventFilter(this);
    m_widget = widget;
    if (!widget) {
        if (m_ring)
            m_ring->setWidget(nullptr);
        return;
    }
    // A ring whose window was closed went with it.
    if (!m_ring) {
        m_ring = new QFocusFrame;
        m_ring->setStyleSheet(ringStyleSheet());
    }
    m_ring->setWidget(widget);
    widget->installEventFilter(this);
}

bool FocusMarker::eventFilter(QObject *watched, QEvent *event)
{
    // The frame hides itself whenever the control's look changes, and the run
    // buttons change theirs with every state the machine reports.
    if (watched == m_widget && event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, &FocusMarker::redraw, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void FocusMarker::redraw()
{
    if (!m_ring || !m_widget || !m_widget->hasFocus())
        return;
    m_ring->setWidget(nullptr);
    m_ring->setWidget(m_widget);
}
