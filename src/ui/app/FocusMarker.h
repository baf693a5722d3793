// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QFocusFrame>
#include <QObject>
#include <QPointer>

// Draws a ring in the theme's blue around whichever control has the keyboard
// focus. The program's style sheets paint its controls from pictures and leave
// the style no room for a focus mark of its own; the ring lies just outside the
// control, over its surroundings, so nothing moves or changes size when the
// focus moves. Only one marker is needed for the whole program.
class FocusMarker : public QObject
{
    Q_OBJECT

public:
    explicit FocusMarker(QObject *parent = nullptr);
    ~FocusMarker() override;

    // The control the ring is drawn around, if any.
    QWidget *markedWidget() const;
    // The ring itself (for tests): null until a control first takes the focus.
    QFocusFrame *ring() const { return m_ring; }

    static QString ringStyleSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *widget);
    void redraw();

    QPointer<QFocusFrame> m_ring;
    QPointer<QWidget> m_widget;
};
