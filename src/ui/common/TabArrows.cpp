// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/TabArrows.h"

#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace TabArrows {

void describe(QTabWidget *tabs)
{
    // Qt names the two arrows of every tab bar, for screen readers too.
    struct Arrow
    {
        const char *objectName;
        const char *tip;
    };
    static const Arrow arrows[] = {
        {"ScrollLeftButton", QT_TRANSLATE_NOOP("TabArrows", "Show the tabs further left")},
        {"ScrollRightButton", QT_TRANSLATE_NOOP("TabArrows", "Show the tabs further right")},
    };
    // The tab widget's own bar, not one on a page inside it.
    auto *bar = tabs->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        return;
    for (const Arrow &arrow : arrows) {
        if (auto *button = bar->findChild<QToolButton *>(QLatin1String(arrow.objectName), Qt::FindDirectChildrenOnly))
            button->setToolTip(QCoreApplication::translate("TabArrows", arrow.tip));
    }
}

} // namespace TabArrows
