// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ShortProgrammingWidget.h"

#include "support/LogCapture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QtTest>

#include <cmath>
#include <limits>

class ShortProgrammingWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void showsItsOwnValuesAfterSetup();
    void fieldsAreBareAndEditable();
    void roundTripsAProtocolWithinRange();
    void clampsEachFieldOnLoad_data();
    void clampsEachFieldOnLoad();
    void lidChooserIsOnUnlessExactlyOff_data();
    void lidChooserIsOnUnlessExactlyOff();
    void namesAreCutAndLatin1_data();
    void namesAreCutAndLatin1();
    void logsEachLidChooserChangeOnce();
    void tabbingFollowsTheProfile();
};

namespace {

// The lid chooser writes its index and the lid temperature as a debug line under this category,
// and LogCapture keeps only that category.
constexpr char kEditorsCategory[] = "cyclora.editors";

// Every field is within the form's ranges, so loading it reads back unchanged; clamp rows change
// one field at a time.
ShortPCRProtocol sample()
{
    ShortPCRProtocol protocol;
    protocol.set_protocolname("Sample");
    protocol.set_lidtemp(105.0f);
    protocol.set_initializationtemp(95.0f);
    protocol.set_initializationtime(180);
    protocol.set_denaturationtemp(95.5f);
    protocol.set_denaturationtime(15);
    protocol.set_annealingtemp(55.0f);
    protocol.set_annealingtime(20);
    protocol.set_extensiontemp(68.0f);
    protocol.set_extensiontime(45);
    protocol.set_cyclenumber(35);
    protocol.set_finalextensiontemp(68.0f);
    protocol.set_finalextensiontime(300);
    return protocol;
}

QByteArray wire(const ShortPCRProtocol &protocol)
{
    return QByteArray::fromStdString(protocol.SerializePartialAsString());
}

// The form's fields carry the message's field names, so one table row can set
// any field by name.
const google::protobuf::FieldDescriptor *field(const QString &name)
{
    // Returns null when the message has no field of that name, which fieldsAreBareAndEditable uses
    // to check that every spin box is named after a field.
    return ShortPCRProtocol::descriptor()->FindFieldByName(name.toStdString());
}

// Float fields are set as floats and all others as uint32, so each table name must be a field of
// one of those two types.
void setNumber(ShortPCRProtocol &protocol, const QString &name, double value)
{
    const google::protobuf::FieldDescriptor *descriptor = field(name);
    if (descriptor->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_FLOAT)
        protocol.GetReflection()->SetFloat(&protocol, descriptor, static_cast<float>(value));
    else
        protocol.GetReflection()->SetUInt32(&protocol, descriptor, static_cast<quint32>(value));
}

// Returns both kinds as a double; any uint32 fits a double exactly, so comparisons stay exact.
double number(const ShortPCRProtocol &protocol, const QString &name)
{
    const google::protobuf::FieldDescriptor *descriptor = field(name);
    if (descriptor->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_FLOAT)
        return protocol.GetReflection()->GetFloat(protocol, descriptor);
    return protocol.GetReflection()->GetUInt32(protocol, descriptor);
}

} // namespace

void ShortProgrammingWidgetTest::showsItsOwnValuesAfterSetup()
{
    ShortProgrammingWidget form;
    ShortPCRProtocol expected;
    expected.set_protocolname("New Protocol");
    expected.set_lidtemp(105.0f);
    expected.set_initializationtemp(20.0f);
    expected.set_initializationtime(300);
    expected.set_denaturationtemp(94.0f);
    expected.set_denaturationtime(30);
    expected.set_annealingtemp(60.0f);
    expected.set_annealingtime(30);
    expected.set_extensiontemp(72.0f);
    expected.set_extensiontime(30);
    expected.set_cyclenumber(30);
    expected.set_finalextensiontemp(72.0f);
    expected.set_finalextensiontime(60);

    const ShortPCRProtocol shown = form.protocol();
    QVERIFY(shown.IsInitialized());
    QCOMPARE(wire(shown), wire(expected));
    // The set-up lid of 105 shows as ON.
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("protocolLidTemp"))->currentText(), QStringLiteral("ON"));
}

void ShortProgrammingWidgetTest::fieldsAreBareAndEditable()
{
    ShortProgrammingWidget form;
    const QList<QAbstractSpinBox *> fields = form.findChildren<QAbstractSpinBox *>();
    // Eleven spin boxes: four temperature-and-time pairs, the initial pair and the cycle count;
    // the lid is a chooser, not a spin box.
    QCOMPARE(fields.size(), 11);
    for (QAbstractSpinBox *spin : fields) {
        // The box's name is printed if it matches no message field.
        QVERIFY2(field(spin->objectName()), qPrintable(spin->objectName()));
        QCOMPARE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(!spin->isReadOnly());
        QCOMPARE(spin->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
        if (auto *temperature = qobject_cast<QDoubleSpinBox *>(spin)) {
            QCOMPARE(temperature->decimals(), 1);
            QCOMPARE(temperature->singleStep(), 1.0);
        }
    }
    auto *name = form.findChild<QLineEdit *>(QStringLiteral("protocolName"));
    // Drops are refused, so dropped text cannot get past the field's limits.
    QVERIFY(!name->acceptDrops());
    QCOMPARE(name->maxLength(), 27);
}

void ShortProgrammingWidgetTest::roundTripsAProtocolWithinRange()
{
    ShortProgrammingWidget form;
    form.setProtocol(sample());
    QCOMPARE(wire(form.protocol()), wire(sample()));
}

void ShortProgrammingWidgetTest::clampsEachFieldOnLoad_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("loaded");
    QTest::addColumn<double>("readBack");

    const double largest = std::numeric_limits<quint32>::max();
    // Initial denaturation is limited to 20 to 100; the other temperatures to 20 to 105.
    QTest::addRow("initial denaturation tops out at 100") << "initializationTemp" << 104.0 << 100.0;
    QTest::addRow("initial denaturation starts at 20") << "initializationTemp" << 19.5 << 20.0;
    QTest::addRow("denaturation reaches 105") << "denaturationTemp" << 105.0 << 105.0;
    QTest::addRow("annealing tops out at 105") << "annealingTemp" << 110.0 << 105.0;
    QTest::addRow("extension starts at 20") << "extensionTemp" << 4.0 << 20.0;
    QTest::addRow("final extension tops out at 105") << "finalExtensionTemp" << 120.0 << 105.0;
    // The message stores floats, so the expected value is the float 94.3, not the double 94.3.
    QTest::addRow("one decimal") << "denaturationTemp" << 94.26 << double(94.3f);
    QTest::addRow("one decimal, rounding down") << "annealingTemp" << 55.04 << double(55.0f);
    // NaN is shown as the lowest value and infinity as the highest.
    QTest::addRow("a temperature that is not a number shows the lowest")
        << "annealingTemp" << std::numeric_limits<double>::quiet_NaN() << 20.0;
    QTest::addRow("an endless temperature tops out")
        << "extensionTemp" << std::numeric_limits<double>::infinity() << 105.0;
    QTest::addRow("cycles top out at 99") << "cycleNumber" << 150.0 << 99.0;
    QTest::addRow("at least one cycle") << "cycleNumber" << 0.0 << 1.0;
    // 2147483648 is one past the largest signed int, yet it must clamp to 99.
    QTest::addRow("cycles beyond a signed int top out") << "cycleNumber" << 2147483648.0 << 99.0;
    // Hold times are limited to 1 to 9999 seconds.
    QTest::addRow("a hold lasts at least a second") << "denaturationTime" << 0.0 << 1.0;
    QTest::addRow("times top out at 9999") << "finalExtensionTime" << 10000.0 << 9999.0;
    QTest::addRow("the largest time tops out") << "initializationTime" << largest << 9999.0;
    QTest::addRow("a time just past a signed int tops out") << "extensionTime" << 2147483648.0 << 9999.0;
}

void ShortProgrammingWidgetTest::clampsEachFieldOnLoad()
{
    QFETCH(QString, name);
    QFETCH(double, loaded);
    QFETCH(double, readBack);

    ShortPCRProtocol protocol = sample();
    setNumber(protocol, name, loaded);
    ShortProgrammingWidget form;
    form.setProtocol(protocol);

    const ShortPCRProtocol shown = form.protocol();
    QCOMPARE(number(shown, name), readBack);
    // Nothing else moves.
    setNumber(protocol, name, readBack);
    QCOMPARE(wire(shown), wire(protocol));
}

void ShortProgrammingWidgetTest::lidChooserIsOnUnlessExactlyOff_data()
{
    QTest::addColumn<float>("loaded");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<float>("readBack");

    // Only exactly 25 reads as OFF; the smallest float above 25, and even 0, read as ON and come
    // back as 105.
    QTest::addRow("off") << 25.0f << "OFF" << 25.0f;
    QTest::addRow("on") << 105.0f << "ON" << 105.0f;
    QTest::addRow("any other temperature heats") << 100.0f << "ON" << 105.0f;
    QTest::addRow("just above off heats") << std::nextafter(25.0f, 26.0f) << "ON" << 105.0f;
    QTest::addRow("a cold lid of 0 heats") << 0.0f << "ON" << 105.0f;
}

void ShortProgrammingWidgetTest::lidChooserIsOnUnlessExactlyOff()
{
    QFETCH(float, loaded);
    QFETCH(QString, shown);
    QFETCH(float, readBack);

    ShortProgrammingWidget form;
    // Start from the other choice, so the load has to move the chooser.
    ShortPCRProtocol protocol = sample();
    // Starts on the opposite choice, so each row's load has to move the chooser.
    protocol.set_lidtemp(shown == QLatin1String("ON") ? 25.0f : 105.0f);
    form.setProtocol(protocol);

    protocol.set_lidtemp(loaded);
    form.setProtocol(protocol);
    QCOMPARE(form.findChild<QComboBox *>(QStringLiteral("protocolLidTemp"))->currentText(), shown);
    QCOMPARE(form.protocol().lidtemp(), readBack);
}

void ShortProgrammingWidgetTest::namesAreCutAndLatin1_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("readBack");

    QTest::addRow("plain") << "Colony check" << QByteArray("Colony check");
    // Exactly 27 characters are kept whole.
    QTest::addRow("27 characters stay") << QString(27, QLatin1Char('x')) << QByteArray(27, 'x');
    QTest::addRow("longer names are cut to 27")
        << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123") << QByteArray("abcdefghijklmnopqrstuvwxyz0");
    // The byte literal is split so the hex escape for ß cannot swallow the following e as another
    // hex digit.
    QTest::addRow("Latin-1 letters keep their byte") << QStringLiteral("Gr\u00fc\u00dfe \u00d1")
                                                     << QByteArray("Gr\xfc\xdf"
                                                                   "e \xd1");
    // Superscript two is in Latin-1 and keeps its byte; superscript plus is not and becomes '?'.
    QTest::addRow("other characters become ?")
        << QStringLiteral("Mg\u00b2\u207a \u03b2-actin \u2713") << QByteArray("Mg\xb2? ?-actin ?");
    // The character is two UTF-16 units in the QString but becomes a single '?'.
    QTest::addRow("a character beyond the basic plane is one ?")
        << QStringLiteral("Run \U0001F9EA 1") << QByteArray("Run ? 1");
}

void ShortProgrammingWidgetTest::namesAreCutAndLatin1()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, readBack);

    ShortProgrammingWidget form;
    form.findChild<QLineEdit *>(QStringLiteral("protocolName"))->setText(typed);
    QCOMPARE(QByteArray::fromStdString(form.protocol().protocolname()), readBack);

    // What the machine or the library holds comes back byte for byte, within 27.
    ShortPCRProtocol protocol = sample();
    // Sets the raw bytes, as the machine or library would store them.
    protocol.set_protocolname(readBack.toStdString());
    form.setProtocol(protocol);
    QCOMPARE(QByteArray::fromStdString(form.protocol().protocolname()), readBack.left(27));
}

void ShortProgrammingWidgetTest::logsEachLidChooserChangeOnce()
{
    // Installed before the form is built, so lines written during set-up would be caught too.
    LogCapture log(kEditorsCategory);
    ShortProgrammingWidget form;
    QVERIFY(log.lines().isEmpty());

    ShortPCRProtocol protocol = sample();
    protocol.set_lidtemp(25.0f);
    form.setProtocol(protocol);
    // Loading lid 25 moves the chooser to index 1 and logs once, as index then lid temperature.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("1 25")});
    // The same load again leaves the chooser where it is and logs nothing.
    form.setProtocol(protocol);
    QCOMPARE(log.lines().size(), 1);

    // A change by hand to index 0 logs the lid temperature 105.
    form.findChild<QComboBox *>(QStringLiteral("protocolLidTemp"))->setCurrentIndex(0);
    QCOMPARE(log.lines(), QStringList({QStringLiteral("1 25"), QStringLiteral("0 105")}));
    // 90 shows as ON, which is already chosen, so nothing new is logged.
    protocol.set_lidtemp(90.0f);
    form.setProtocol(protocol);
    QCOMPARE(log.lines().size(), 2);
}

void ShortProgrammingWidgetTest::tabbingFollowsTheProfile()
{
    ShortProgrammingWidget form;
    const QStringList expected = {
        "protocolName",       "initializationTemp", "initializationTime", "denaturationTemp", "denaturationTime",
        "annealingTemp",      "annealingTime",      "extensionTemp",      "extensionTime",    "cycleNumber",
        "finalExtensionTemp", "finalExtensionTime", "protocolLidTemp",
    };
    QStringList order;
    // Starts the focus walk at the name field; each pass counts only direct children that take Tab
    // focus.
    QWidget *widget = form.findChild<QWidget *>(expected.first());
    do {
        if (widget->focusPolicy() & Qt::TabFocus && widget->parentWidget() == &form)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form.findChild<QWidget *>(expected.first()));
    QCOMPARE(order, expected);
}

QTEST_MAIN(ShortProgrammingWidgetTest)
#include "ShortProgrammingWidgetTest.moc"
