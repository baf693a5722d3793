// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ShortHeatBlockProgrammingWidget.h"
#include "ui/editors/ShortLinearRampProgrammingWidget.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QtTest>

#include <limits>
#include <memory>

// The linear-ramp and heat-block forms edit the same compact message, so each
// case runs against either through one small adapter.
class RampFormsTest : public QObject
{
    Q_OBJECT

private slots:
    void showTheirOwnValuesAfterSetup_data();
    void showTheirOwnValuesAfterSetup();
    void fieldsAreBareAndEditable_data();
    void fieldsAreBareAndEditable();
    void showWholeMinutes_data();
    void showWholeMinutes();
    void clampTemperaturesOnLoad_data();
    void clampTemperaturesOnLoad();
    void heatBlockEndsWhereItStarts();
    void arrowKeysStepOnlyWhereTheyShould_data();
    void arrowKeysStepOnlyWhereTheyShould();
    void namesAreCutAndLatin1_data();
    void namesAreCutAndLatin1();
    void tabbingRunsDownTheForm_data();
    void tabbingRunsDownTheForm();
};

namespace {

// Selects which of the two compact forms a table row runs against; registered as a metatype below
// so it can be a column.
enum class Form
{
    Ramp,
    HeatBlock
};

// Owns exactly one of the two forms; the other pointer stays null, and each method branches on
// whether m_ramp is set.
class AnyRampForm
{
public:
    explicit AnyRampForm(Form form)
    {
        // The heat block form is built with an explicit null parent; neither form has a parent, so
        // the unique pointers own them.
        if (form == Form::Ramp)
            m_ramp.reset(new ShortLinearRampProgrammingWidget());
        else
            m_heatBlock.reset(new ShortHeatBlockProgrammingWidget(nullptr));
    }

    QWidget *widget() const
    {
        // Both branches are cast to QWidget so the conditional has one type.
        return m_ramp ? static_cast<QWidget *>(m_ramp.get()) : static_cast<QWidget *>(m_heatBlock.get());
    }
    void setProtocol(const ShortLinearRampProtocol &protocol)
    {
        // Both forms take and return the same ShortLinearRampProtocol, so a row needs no per-form
        // conversion.
        m_ramp ? m_ramp->setProtocol(protocol) : m_heatBlock->setProtocol(protocol);
    }
    ShortLinearRampProtocol protocol() const { return m_ramp ? m_ramp->protocol() : m_heatBlock->protocol(); }
    // Searches all of the form's descendants by object name and gives null when no such child
    // exists.
    template <typename T> T *field(const char *name) const { return widget()->findChild<T *>(QLatin1String(name)); }

private:
    std::unique_ptr<ShortLinearRampProgrammingWidget> m_ramp;
    std::unique_ptr<ShortHeatBlockProgrammingWidget> m_heatBlock;
};

// Sets all four fields, so loads never rely on the message's default values.
ShortLinearRampProtocol message(const char *name, float startTemp, float finalTemp, quint32 time)
{
    ShortLinearRampProtocol protocol;
    protocol.set_protocolname(name);
    protocol.set_starttemp(startTemp);
    protocol.set_finaltemp(finalTemp);
    protocol.set_time(time);
    return protocol;
}

QByteArray wire(const ShortLinearRampProtocol &protocol)
{
    return QByteArray::fromStdString(protocol.SerializePartialAsString());
}

} // namespace

// Custom types need a metatype declaration before addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(Form)
Q_DECLARE_METATYPE(ShortLinearRampProtocol)

void RampFormsTest::showTheirOwnValuesAfterSetup_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<ShortLinearRampProtocol>("expected");
    // The set-up values are 70 down to 40 over ten minutes for the ramp, and 35 held for ten
    // minutes for the heat block.
    QTest::addRow("ramp") << Form::Ramp << message("New Protocol", 70.0f, 40.0f, 600);
    QTest::addRow("heat block") << Form::HeatBlock << message("New Protocol", 35.0f, 35.0f, 600);
}

void RampFormsTest::showTheirOwnValuesAfterSetup()
{
    QFETCH(Form, form);
    QFETCH(ShortLinearRampProtocol, expected);
    const AnyRampForm shown(form);
    QVERIFY(shown.protocol().IsInitialized());
    QCOMPARE(wire(shown.protocol()), wire(expected));
}

void RampFormsTest::fieldsAreBareAndEditable_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<int>("fieldCount");
    // The ramp has start, final and minutes spin boxes; the heat block has only start and minutes.
    QTest::addRow("ramp") << Form::Ramp << 3;
    QTest::addRow("heat block") << Form::HeatBlock << 2;
}

void RampFormsTest::fieldsAreBareAndEditable()
{
    QFETCH(Form, form);
    QFETCH(int, fieldCount);
    const AnyRampForm shown(form);
    const QList<QAbstractSpinBox *> fields = shown.widget()->findChildren<QAbstractSpinBox *>();
    QCOMPARE(fields.size(), fieldCount);
    for (QAbstractSpinBox *spin : fields) {
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(!spin->isReadOnly());
        QCOMPARE(spin->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        if (auto *temperature = qobject_cast<QDoubleSpinBox *>(spin))
            QCOMPARE(temperature->decimals(), 1);
    }
    // The name field accepts at most 27 characters in both forms.
    QCOMPARE(shown.field<QLineEdit>("protocolName")->maxLength(), 27);
}

void RampFormsTest::showWholeMinutes_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<quint32>("loaded");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<quint32>("readBack");

    // The minutes box shows whole minutes and reads back minutes × 60: 1259 s is 20.98 min, shown
    // as 20 and read back as 1200 s.
    QTest::addRow("ramp of ten minutes") << Form::Ramp << 600u << 10 << 600u;
    QTest::addRow("ramp drops a part minute") << Form::Ramp << 1259u << 20 << 1200u;
    QTest::addRow("ramp of 90 s rises to its ten-minute minimum") << Form::Ramp << 90u << 10 << 600u;
    QTest::addRow("ramp of 0 s rises to ten minutes") << Form::Ramp << 0u << 10 << 600u;
    // 9999 × 60 + 59 s is 9999.98 min, capped at 9999 and read back as 599940 s.
    QTest::addRow("ramp tops out at 9999 minutes") << Form::Ramp << 9999u * 60u + 59u << 9999 << 599940u;
    // The largest quint32 still tops out at 9999 minutes.
    QTest::addRow("ramp of the longest time tops out")
        << Form::Ramp << std::numeric_limits<quint32>::max() << 9999 << 599940u;
    // The heat block's minimum is one minute, unlike the ramp's ten.
    QTest::addRow("heat block of 90 s is one minute") << Form::HeatBlock << 90u << 1 << 60u;
    QTest::addRow("heat block of 0 s rises to one minute") << Form::HeatBlock << 0u << 1 << 60u;
    QTest::addRow("heat block of an hour") << Form::HeatBlock << 3600u << 60 << 3600u;
    QTest::addRow("heat block of the longest time tops out")
        << Form::HeatBlock << std::numeric_limits<quint32>::max() << 9999 << 599940u;
}

void RampFormsTest::showWholeMinutes()
{
    QFETCH(Form, form);
    QFETCH(quint32, loaded);
    QFETCH(int, minutes);
    QFETCH(quint32, readBack);

    AnyRampForm shown(form);
    // Temperatures are fixed at 50, so only the time varies between rows.
    shown.setProtocol(message("Timed", 50.0f, 50.0f, loaded));
    QCOMPARE(shown.field<QSpinBox>("time")->value(), minutes);
    QCOMPARE(shown.protocol().time(), readBack);
}

void RampFormsTest::clampTemperaturesOnLoad_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<float>("startTemp");
    QTest::addColumn<float>("finalTemp");
    QTest::addColumn<float>("startBack");
    QTest::addColumn<float>("finalBack");

    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    QTest::addRow("ramp down to 30") << Form::Ramp << 30.0f << 20.0f << 30.0f << 20.0f;
    // The ramp keeps both temperatures within 20 to 105.
    QTest::addRow("ramp below 20 and above 105") << Form::Ramp << 19.0f << 110.0f << 20.0f << 105.0f;
    // Values are rounded to one decimal, 37.26 to 37.3 and 64.94 to 64.9, and must equal those
    // float literals bit for bit.
    QTest::addRow("ramp to one decimal") << Form::Ramp << 37.26f << 64.94f << 37.3f << 64.9f;
    // NaN fits no range and is shown as each box's lowest value.
    QTest::addRow("ramp not a number shows the lowest") << Form::Ramp << notANumber << notANumber << 20.0f << 20.0f;
    QTest::addRow("heat block starts at 35") << Form::HeatBlock << 30.0f << 30.0f << 35.0f << 35.0f;
    QTest::addRow("heat block tops out at 105") << Form::HeatBlock << 105.5f << 105.5f << 105.0f << 105.0f;
    QTest::addRow("heat block to one decimal") << Form::HeatBlock << 36.96f << 36.96f << 37.0f << 37.0f;
    QTest::addRow("heat block not a number shows the lowest")
        << Form::HeatBlock << notANumber << notANumber << 35.0f << 35.0f;
}

void RampFormsTest::clampTemperaturesOnLoad()
{
    QFETCH(Form, form);
    QFETCH(float, startTemp);
    QFETCH(float, finalTemp);
    QFETCH(float, startBack);
    QFETCH(float, finalBack);

    AnyRampForm shown(form);
    shown.setProtocol(message("Warm", startTemp, finalTemp, 1200));
    // Byte comparison needs the read-back floats to match exactly, not just within a tolerance.
    QCOMPARE(wire(shown.protocol()), wire(message("Warm", startBack, finalBack, 1200)));
}

void RampFormsTest::heatBlockEndsWhereItStarts()
{
    ShortHeatBlockProgrammingWidget form(nullptr);
    // The heat block ignores the loaded final temperature and reads the start back for both.
    form.setProtocol(message("Hold", 50.0f, 80.0f, 600));
    QCOMPARE(form.protocol().starttemp(), 50.0f);
    QCOMPARE(form.protocol().finaltemp(), 50.0f);

    // Editing the start moves the final temperature with it.
    form.findChild<QDoubleSpinBox *>(QStringLiteral("startTemp"))->setValue(62.5);
    QCOMPARE(form.protocol().finaltemp(), 62.5f);
}

void RampFormsTest::arrowKeysStepOnlyWhereTheyShould_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");

    // The ramp's start box and the heat block's temperature box ignore step keys, while the final
    // and minutes boxes step by one.
    QTest::addRow("ramp start ignores up") << Form::Ramp << "startTemp" << int(Qt::Key_Up) << 70.0 << 70.0;
    QTest::addRow("ramp start ignores page down") << Form::Ramp << "startTemp" << int(Qt::Key_PageDown) << 70.0 << 70.0;
    QTest::addRow("ramp final steps up by one") << Form::Ramp << "finalTemp" << int(Qt::Key_Up) << 40.0 << 41.0;
    QTest::addRow("ramp final steps down by one") << Form::Ramp << "finalTemp" << int(Qt::Key_Down) << 40.0 << 39.0;
    QTest::addRow("ramp minutes step by one") << Form::Ramp << "time" << int(Qt::Key_Up) << 10.0 << 11.0;
    QTest::addRow("heat block temperature ignores up")
        << Form::HeatBlock << "startTemp" << int(Qt::Key_Up) << 35.0 << 35.0;
    // The heat block starts at its set-up ten minutes, so Down gives 9.
    QTest::addRow("heat block minutes step by one") << Form::HeatBlock << "time" << int(Qt::Key_Down) << 10.0 << 9.0;
}

void RampFormsTest::arrowKeysStepOnlyWhereTheyShould()
{
    QFETCH(Form, form);
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(double, before);
    QFETCH(double, after);

    const AnyRampForm shown(form);
    auto *field = shown.widget()->findChild<QAbstractSpinBox *>(name);
    QVERIFY(field);
    // Reads either kind of spin box as a double so one table column covers temperatures and
    // minutes.
    const auto value = [field] {
        if (auto *temperature = qobject_cast<QDoubleSpinBox *>(field))
            return temperature->value();
        return double(qobject_cast<QSpinBox *>(field)->value());
    };
    QCOMPARE(value(), before);
    QTest::keyClick(field, Qt::Key(key));
    QCOMPARE(value(), after);
}

void RampFormsTest::namesAreCutAndLatin1_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("readBack");

    // Both forms get the same three name rows, with the form prefixed to each row name.
    for (Form form : {Form::Ramp, Form::HeatBlock}) {
        const char *which = form == Form::Ramp ? "ramp" : "heat block";
        // 30 characters are cut to the first 27.
        QTest::addRow("%s: longer names are cut to 27", which)
            << form << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123") << QByteArray("abcdefghijklmnopqrstuvwxyz0");
        // Characters within Latin-1 are stored as their single byte.
        QTest::addRow("%s: Latin-1 letters keep their byte", which)
            << form << QStringLiteral("Cr\u00e8me 37\u00b0") << QByteArray("Cr\xe8me 37\xb0");
        // Characters outside Latin-1 become '?'.
        QTest::addRow("%s: other characters become ?", which)
            << form << QStringLiteral("\u03b2-gal \u2192 X") << QByteArray("?-gal ? X");
    }
}

void RampFormsTest::namesAreCutAndLatin1()
{
    QFETCH(Form, form);
    QFETCH(QString, typed);
    QFETCH(QByteArray, readBack);

    AnyRampForm shown(form);
    shown.field<QLineEdit>("protocolName")->setText(typed);
    QCOMPARE(QByteArray::fromStdString(shown.protocol().protocolname()), readBack);

    // Loading the stored bytes back returns them unchanged, within the 27-byte limit.
    shown.setProtocol(message(readBack.constData(), 50.0f, 50.0f, 600));
    QCOMPARE(QByteArray::fromStdString(shown.protocol().protocolname()), readBack.left(27));
    // A 36-byte name loaded from a message is cut to 27 bytes too, not only typed text.
    shown.setProtocol(message("abcdefghijklmnopqrstuvwxyz0123456789", 50.0f, 50.0f, 600));
    QCOMPARE(shown.protocol().protocolname(), std::string("abcdefghijklmnopqrstuvwxyz0"));
}

void RampFormsTest::tabbingRunsDownTheForm_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("ramp") << Form::Ramp << QStringList{"protocolName", "startTemp", "finalTemp", "time"};
    QTest::addRow("heat block") << Form::HeatBlock << QStringList{"protocolName", "startTemp", "time"};
}

void RampFormsTest::tabbingRunsDownTheForm()
{
    QFETCH(Form, form);
    QFETCH(QStringList, expected);

    const AnyRampForm shown(form);
    // The walk starts at the first expected field, so the wrapped-around order begins there.
    QWidget *first = shown.widget()->findChild<QWidget *>(expected.first());
    QStringList order;
    QWidget *widget = first;
    do {
        // Counts only direct children that take Tab focus, which leaves out editors nested inside
        // the spin boxes.
        if (widget->focusPolicy() & Qt::TabFocus && widget->parentWidget() == shown.widget())
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first);
    QCOMPARE(order, expected);
}

QTEST_MAIN(RampFormsTest)
#include "RampFormsTest.moc"
