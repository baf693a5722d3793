// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/ImageButtonStyle.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

namespace {

// A desktop style that puts icons on dialog buttons, as several do.
class IconButtonsStyle : public QProxyStyle
{
public:
    // Wraps Fusion so that every hint except the one overridden below comes from a real desktop
    // style.
    IconButtonsStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override
    {
        // Answering 1 here makes a dialog button box put a standard icon on each button it
        // creates.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

class ImageButtonStyleTest : public QObject
{
    Q_OBJECT

private slots:
    void dialogButtonsCarryNoIcon();
};

void ImageButtonStyleTest::dialogButtonsCarryNoIcon()
{
    IconButtonsStyle desktop;
    QDialogButtonBox withIcons;
    withIcons.setStyle(&desktop);
    withIcons.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // First confirms the plain desktop style really does add icons, so that the bare buttons below
    // show ImageButtonStyle's effect and not the base style's.
    QVERIFY(!withIcons.button(QDialogButtonBox::Ok)->icon().isNull());

    // ImageButtonStyle is built over its own IconButtonsStyle, so the layout comparison below sets
    // two styles with the same base side by side.
    ImageButtonStyle ours(new IconButtonsStyle);
    QDialogButtonBox box;
    box.setStyle(&ours);
    box.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Both Ok and Cancel must come out bare, not just the first button.
    QVERIFY(box.button(QDialogButtonBox::Ok)->icon().isNull());
    QVERIFY(box.button(QDialogButtonBox::Cancel)->icon().isNull());
    // Everything else is the desktop's.
    QCOMPARE(ours.styleHint(QStyle::SH_DialogButtonLayout), desktop.styleHint(QStyle::SH_DialogButtonLayout));
}

QTEST_MAIN(ImageButtonStyleTest)
#include "ImageButtonStyleTest.moc"
