// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The program in Spanish: the catalogue is compiled in and chosen by the
// user's locale, the window and its dialogs show the Spanish texts and button
// pictures, and without it every text stays the English one.

#include "ui/app/Translations.h"
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "protocol/TavroProgram.h"
#include "record/RunOutcome.h"
#include "run/RunStatus.h"
#include "sim/SimulatedBus.h"
#include "support/TemporaryHome.h"
#include "ui/app/AboutCyclora.h"
#include "ui/app/PCRGui.h"
#include "ui/common/AlertMessageBox.h"
#include "ui/editors/FieldRangeGuard.h"
#include "ui/editors/ShortProgrammingWidget.h"
#include "ui/library/SaveProtocolNamePopup.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A missing or unreadable resource gives empty bytes instead of failing here, which is why the
// picture test checks for empty bytes itself.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a user reads on the main window, in this order: the library tab, the
// File menu and its commands, the names of the upload and new-protocol
// buttons, the first stage of the PCR form, the protocol kinds, the name of the
// protocol shown on an empty library; then, once a simulated machine has been
// found and heard from, its page's tabs, the name of its play button and its
// status in the machine list; last the default protocol's name and the replug
// warning.
QStringList readWindow()
{
    // The machine is on the bus before the window is built, and the window is built after any
    // catalogue is installed, so each text it reads comes from that catalogue.
    SimulatedBus bus;
    bus.addMachine(QStringLiteral("SIM-0001"), QStringLiteral("Bench A"));
    PCRGui window(nullptr, Qt::WindowFlags(), QDir::homePath(), &bus);

    QStringList texts;
    texts << window.tabWidget()->tabText(0);
    auto *menu = window.findChild<QMenu *>(QStringLiteral("menuFile"));
    texts << menu->title();
    // Every action of the File menu in order, separators included; a separator's text is empty,
    // which gives the empty entry in the expected lists.
    for (QAction *action : menu->actions())
        texts << action->text();
    texts << window.findChild<QPushButton *>(QStringLiteral("uploadProgram"))->accessibleName();
    texts << window.findChild<QPushButton *>(QStringLiteral("addProgram"))->accessibleName();
    // label_8 names the first stage of the form.
    texts << window.findChild<ShortProgrammingWidget *>()->findChild<QLabel *>(QStringLiteral("label_8"))->text();
    auto *kinds = window.findChild<QComboBox *>(QStringLiteral("protocolType"));
    // Every protocol kind, in the combo box's order.
    for (int i = 0; i < kinds->count(); ++i)
        texts << kinds->itemText(i);
    texts << window.findChild<QLineEdit *>(QStringLiteral("protocolName"))->text();

    QTimerEvent scan(window.scanTimerId());
    // Sending the scan timer's event by hand finds the simulated machine at once, and the poll
    // lets it answer, so the machine page at tab 1 and its status exist to be read.
    QCoreApplication::sendEvent(&window, &scan);
    window.connectionModel()->connectionAt(0)->poll();
    QWidget *page = window.tabWidget()->widget(1);
    auto *pages = page->findChild<QTabWidget *>(QStringLiteral("displayWidgets"));
    for (int i = 0; i < pages->count(); ++i)
        texts << pages->tabText(i);
    texts << page->findChild<QToolButton *>(QStringLiteral("playPauseButton"))->accessibleName();
    // The first machine's status, from column 2 of the connection model.
    texts << window.connectionModel()->index(0, 2).data().toString();

    // These two texts come from code rather than from forms, so they show that the catalogue
    // reaches beyond the widgets.
    texts << TavroProgram::defaultProgram().name() << PCRGui::replugText();
    return texts;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void spanishIsCompiledIn();
    void languageFollowsTheLocale_data();
    void languageFollowsTheLocale();
    void windowTexts_data();
    void windowTexts();
    void dialogsSpeakSpanish();
    void helpAndFieldRangesSpeakSpanish();
    void runTextsSpeakSpanish();
    void buttonPicturesFollowTheLanguage();
    void qtOwnTextsFollowWhenTheSystemHasThem();

private:
    // Made afresh for each test function in init and dropped in cleanup in the reverse order, so
    // each function starts from a new Translations and a new home.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<Translations> m_translations;
};

void TranslationsTest::initTestCase()
{
    // Makes the compiled-in resources, the catalogue and the button pictures among them, available
    // to every test function.
    Q_INIT_RESOURCE(cyclora);
}

void TranslationsTest::init()
{
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    m_translations = std::make_unique<Translations>();
}

void TranslationsTest::cleanup()
{
    m_translations.reset();
    m_home.reset();
}

void TranslationsTest::spanishIsCompiledIn()
{
    // The Spanish catalogue is listed by its language code alone.
    QVERIFY(Translations::availableLanguages().contains(QStringLiteral("es")));
}

void TranslationsTest::languageFollowsTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");

    QTest::addRow("Spain") << QLocale(QLocale::Spanish, QLocale::Spain) << "es";
    // A Spanish locale of any country picks the same catalogue.
    QTest::addRow("Mexico") << QLocale(QLocale::Spanish, QLocale::Mexico) << "es";
    QTest::addRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << "";
    // A language without a catalogue, like the C locale, makes install report false and leaves the
    // language empty, so every text stays English.
    QTest::addRow("France, no French yet") << QLocale(QLocale::French, QLocale::France) << "";
    QTest::addRow("C locale") << QLocale::c() << "";
}

void TranslationsTest::languageFollowsTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, language);

    // install reports whether a catalogue was taken, and language then gives its code or an empty
    // string.
    QCOMPARE(m_translations->install(locale), !language.isEmpty());
    QCOMPARE(m_translations->language(), language);
    const QString expected = language.isEmpty() ? QStringLiteral("Protocol Library") : QStringLiteral("Biblioteca");
    // Translating through the application shows that the catalogue is in force, not only recorded.
    QCOMPARE(QCoreApplication::translate("PCRGuiUI", "Protocol Library"), expected);

    // Removing it returns every text to English and clears the language.
    m_translations->remove();
    QCOMPARE(m_translations->language(), QString());
    QCOMPARE(QCoreApplication::translate("PCRGuiUI", "Protocol Library"), QStringLiteral("Protocol Library"));
}

void TranslationsTest::windowTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("texts");

    // The order is that of readWindow; the empty entry is the File menu's separator, and the
    // new-protocol button, the name shown on an empty library and the default protocol share one
    // text in each language.
    QTest::addRow("Spanish") << QLocale(QLocale::Spanish, QLocale::Spain)
                             << QStringList{
                                    "Biblioteca",
                                    "&Archivo",
                                    "&Guardar datos",
                                    "&Exportar biblioteca de protocolos",
                                    "&Importar",
                                    "&Historial de ejecuciones…",
                                    "Enlace con el &laboratorio…",
                                    "",
                                    "&Salir",
                                    "Enviar",
                                    "Nuevo protocolo",
                                    "Desnat. inicial",
                                    "PCR",
                                    "Rampa lineal",
                                    "Bloque térmico",
                                    "Nuevo protocolo",
                                    "Datos",
                                    "Protocolo",
                                    "Ajustes",
                                    "Iniciar",
                                    "Conectada",
                                    "Nuevo protocolo",
                                    "<br><br>La máquina se ha desconectado; vuelva a conectar el cable USB<br>"};
    // Without a translation every text is the one the code and forms hold.
    QTest::addRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                             << QStringList{"Protocol Library",
                                            "&File",
                                            "&Save Data",
                                            "&Export Program Library",
                                            "&Import",
                                            "Run &History…",
                                            "&Lab Link…",
                                            "",
                                            "&Quit",
                                            "Upload",
                                            "New Protocol",
                                            "Initial Denaturation",
                                            "PCR",
                                            "Linear Ramp",
                                            "Heat Block",
                                            "New Protocol",
                                            "Data",
                                            "Protocol",
                                            "Settings",
                                            "Play",
                                            "Connected",
                                            "New Protocol",
                                            "<br><br>Device disconnected, please replug USB<br>"};
}

void TranslationsTest::windowTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, texts);
    // The English row has no catalogue to install, so the result is not checked here.
    m_translations->install(locale);
    QCOMPARE(readWindow(), texts);
}

void TranslationsTest::dialogsSpeakSpanish()
{
    QVERIFY(m_translations->install(QLocale(QLocale::Spanish, QLocale::Spain)));

    AlertMessageBox box;
    // Adds a Cancel button beside Ok, so that both buttons' names can be checked.
    box.addCancelButton();
    QCOMPARE(box.windowTitle(), QStringLiteral("Aviso"));
    QCOMPARE(box.button(QMessageBox::Ok)->accessibleName(), QStringLiteral("Aceptar"));
    QCOMPARE(box.button(QMessageBox::Cancel)->accessibleName(), QStringLiteral("Cancelar"));

    SaveProtocolNamePopup names;
    // Proposing Mix makes the dialog offer it with the translated copy suffix, Mix (copia).
    names.proposeName(QStringLiteral("Mix"));
    QCOMPARE(names.windowTitle(), QStringLiteral("El protocolo ya existe"));
    QCOMPARE(names.findChild<QLabel *>(QStringLiteral("label"))->text(),
             QStringLiteral("Elija el nombre del protocolo:"));
    QCOMPARE(names.chosenName(), QStringLiteral("Mix (copia)"));
    QCOMPARE(names.findChild<QPushButton *>(QStringLiteral("RenameButton"))->accessibleName(),
             QStringLiteral("Renombrar"));
}

void TranslationsTest::helpAndFieldRangesSpeakSpanish()
{
    QVERIFY(m_translations->install(QLocale(QLocale::Spanish, QLocale::Spain)));
    SimulatedBus bus;
    // An empty bus is enough here, since no machine page is read.
    PCRGui window(nullptr, Qt::WindowFlags(), QDir::homePath(), &bus);

    auto *help = window.findChild<QMenu *>(QStringLiteral("menuHelp"));
    // The mnemonic moves to a letter of the Spanish word.
    QCOMPARE(help->title(), QStringLiteral("Ay&uda"));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionUserGuide"))->text(),
             QStringLiteral("&Guía del usuario"));
    QCOMPARE(window.findChild<QAction *>(QStringLiteral("actionAbout"))->text(), QStringLiteral("&Acerca de Cyclora"));
    QCOMPARE(AboutCyclora::title(), QStringLiteral("Acerca de Cyclora"));
    // Only one word of the About text is checked; the whole text is printed on failure.
    QVERIFY2(AboutCyclora::text().contains(QStringLiteral("Licencia")), qPrintable(AboutCyclora::text()));

    auto *form = window.findChild<ShortProgrammingWidget *>();
    auto *cycles = form->findChild<QAbstractSpinBox *>(QStringLiteral("cycleNumber"));
    // The cycle field's tooltip states its allowed range of 1 to 99.
    QCOMPARE(cycles->toolTip(), QStringLiteral("Permitido: de 1 a 99 ciclos"));
    // Numbers as the Spanish field shows them, with a decimal comma.
    QCOMPARE(FieldRangeGuard::refusalText(form->findChild<QAbstractSpinBox *>(QStringLiteral("denaturationTemp")),
                                          FieldRangeGuard::Unit::Celsius, QStringLiteral("150")),
             QStringLiteral("150 °C está fuera del rango. Permitido: de 20,0 a 105,0 °C."));
}

// The run's texts are made apart from any widget; the rules that read the step
// work the same in every language.
void TranslationsTest::runTextsSpeakSpanish()
{
    QVERIFY(m_translations->install(QLocale(QLocale::Spanish, QLocale::Spain)));

    // A PCR run at step 2, cycle 3, 25 seconds into the step, with the block at 94.5 °C.
    PCRState state;
    state.set_step(2);
    state.set_cycle(3);
    state.set_steptimeinsec(25);
    state.set_blocktemp(94.5f);
    // With 30 cycles, step 2 reads as denaturation with its time in minutes and seconds, ends with
    // the cycle count, and is not the final hold.
    RunStatus::StepLine line = RunStatus::stepLine(TavroProgram::Kind::Pcr, state, 30, 94.0f);
    QVERIFY2(line.shown.startsWith(QStringLiteral("Desnaturalización  00:25<br>")), qPrintable(line.shown));
    QVERIFY2(line.shown.endsWith(QStringLiteral(" ciclo 3 de 30")), qPrintable(line.shown));
    QVERIFY(!line.finalHold);
    // Step 7 is the final hold, which the line both names and flags.
    state.set_step(7);
    line = RunStatus::stepLine(TavroProgram::Kind::Pcr, state, 30, 94.0f);
    QVERIFY2(line.shown.startsWith(QStringLiteral("Mantenimiento final 00:25")), qPrintable(line.shown));
    QVERIFY(line.finalHold);

    // Numbers as Spanish writes them, like the forms' fields.
    QCOMPARE(RunStatus::sampleTemperatureText(94.5f), QStringLiteral("Temperatura de la muestra (°C): 94,5"));

    // Default flags: no pause asked for by the user.
    RunStatus::RunFlags flags;
    RunStatus::StatusInput input;
    input.status = RUNNING;
    input.lidTemp = 105.0f;
    // A running machine with its lid at 105 °C shows only its state.
    QCOMPARE(RunStatus::composeStatus(input, flags).statusLine, QStringLiteral("Estado: En marcha"));
    // The Run History names a running run with the page's word.
    QCOMPARE(RunOutcomes::label(RunOutcome::Running), QStringLiteral("En marcha"));
    // A pause the user asked for that the machine has taken, with a low lid error, shows the error
    // after the state, with two spaces after the colon as the composed text has them.
    flags.pausedByUser = true;
    input.status = PAUSED;
    input.error = LOW_LID_TEMPERATURE;
    QCOMPARE(RunStatus::composeStatus(input, flags).statusLine,
             QStringLiteral("Estado:  En pausa [Error: temperatura de la tapa baja; inicie la ejecución de nuevo y "
                            "repare la máquina si se repite]"));
    // A user's pause that the machine has not taken yet is asked for again.
    input.status = RUNNING;
    input.error = NO_ERROR;
    // The machine still reports running while the user's pause flag stands, so the line shows the
    // pause and the effects send PAUSED once.
    const RunStatus::StatusOutcome outcome = RunStatus::composeStatus(input, flags);
    QCOMPARE(outcome.statusLine, QStringLiteral("Estado:  En pausa"));
    QCOMPARE(outcome.effects.sends, (QVector<Status>{PAUSED}));
}

void TranslationsTest::buttonPicturesFollowTheLanguage()
{
    // Pictures that carry words; their English bytes are read before any catalogue is installed.
    const QStringList captioned = {"save-up.png", "cancel-down.png", "ok-up.png", "new-protocol-up.png", "schema.png"};
    QHash<QString, QByteArray> english;
    for (const QString &name : captioned)
        english.insert(name, resourceBytes(QStringLiteral(":/Resources/") + name));
    // A picture without words, kept to compare once the catalogue is installed.
    const QByteArray englishPlay = resourceBytes(QStringLiteral(":/Resources/play-up.png"));

    QVERIFY(m_translations->install(QLocale(QLocale::Spanish, QLocale::Spain)));
    for (const QString &name : captioned) {
        // After the install the same resource paths give other, non-empty bytes, the Spanish
        // pictures.
        const QByteArray spanish = resourceBytes(QStringLiteral(":/Resources/") + name);
        QVERIFY2(!spanish.isEmpty(), qPrintable(name));
        QVERIFY2(spanish != english.value(name), qPrintable(name));
    }
    // Pictures without words are the same in every language.
    QCOMPARE(resourceBytes(QStringLiteral(":/Resources/play-up.png")), englishPlay);

    // Removing the catalogue brings back the English bytes of each picture.
    m_translations->remove();
    for (const QString &name : captioned)
        QCOMPARE(resourceBytes(QStringLiteral(":/Resources/") + name), english.value(name));
}

void TranslationsTest::qtOwnTextsFollowWhenTheSystemHasThem()
{
    // Whether Qt's own Spanish catalogue is in the system's Qt translations folder.
    const bool systemHasSpanish =
        QFile::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_es.qm"));
    QVERIFY(m_translations->install(QLocale(QLocale::Spanish, QLocale::Spain)));
    // hasQtCatalogue must match the system in either case, so this is checked before any skip.
    QCOMPARE(m_translations->hasQtCatalogue(), systemHasSpanish);
    // Without Qt's catalogue the program's own texts are still Spanish; only the check of Qt's own
    // button texts is skipped.
    if (!systemHasSpanish)
        QSKIP("Qt's Spanish catalogue is not installed (package qttranslations5-l10n)");
    // The standard buttons of Qt's own dialogs.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
}

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
