// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QProxyStyle>

// The platform's style, except that dialog buttons get no icons. Every button
// of the program is a picture with its caption drawn in (OK, Cancel, ...);
// desktops whose style puts an icon on dialog buttons would paint it over that
// caption.
class ImageButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
