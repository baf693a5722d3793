// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Draws the protocol editors as the library panel and a monitoring page host
// them, editable and read-only, and saves each as a PNG for a look by eye:
//   xvfb-run -a -s "-screen 0 1280x800x24" editors-shots <folder> [--arial-width]
// In the language of the locale, as the program is: LANG=es_ES.UTF-8 draws them in Spanish.
// Arial is not installed everywhere; "--arial-width" draws with DejaVu Sans
// Condensed, whose letters are about as wide as Arial's, to judge the layout as
// it is meant to look where the machine falls back to the wider DejaVu Sans.
// It also prints, for every right-aligned label, where its text ends and where
// the field it names begins, and whether the text fits its label.

#include "ui/app/StartUp.h"
#include "ui/app/Translations.h"
#include "ui/editors/ProgrammingWidget.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

TavroProgram rampRecord(const char *name, float startTemp, float finalTemp, quint32 time)
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname(name);
    ramp.set_starttemp(startTemp);
    ramp.set_finaltemp(finalTemp);
    ramp.set_time(time);
    return TavroProgram::fromShortRamp(ramp);
}

struct Kind
{
    const char *name;
    TavroProgram program;
};

// The library panel paints a grey rounded frame of fixed width behind its editor.
QWidget *libraryHost(ProgrammingWidget *&editor)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("PCRGuiUI"));
    host->setStyleSheet(QStringLiteral("QFrame#frame{background-color: #737372; border-radius: 10px}"));
    auto *frame = new QFrame(host);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFixedWidth(600);
    frame->setMinimumHeight(450);
    auto *frameLayout = new QVBoxLayout(frame);
    editor = new ProgrammingWidget(frame);
    editor->setEditable(true);
    frameLayout->addWidget(editor);
    auto *hostLayout = new QVBoxLayout(host);
    hostLayout->addWidget(frame);
    return host;
}

// A monitoring page shows a read-only editor on its "Protocol" tab.
QWidget *monitorHost(ProgrammingWidget *&editor)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("PCRGuiUI"));
    auto *layout = new QVBoxLayout(host);
    editor = new ProgrammingWidget(host);
    editor->setObjectName(QStringLiteral("Protocol"));
    editor->setEditable(false);
    editor->setStyleSheet(QStringLiteral("QFrame#frame4{border-image: url(:/Resources/inner-tabs-bg.png)}"));
    layout->addWidget(editor);
    host->resize(880, 520);
    return host;
}

void reportLabels(QTextStream &out, const QString &scene, QWidget *form)
{
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->text().isEmpty() || label->text().startsWith(QLatin1Char('<')))
            continue;
        const QFontMetrics metrics(label->font());
        const int textWidth = metrics.horizontalAdvance(label->text());
        const QRect inside = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
        int textLeft = inside.left();
        if (label->alignment() & Qt::AlignRight)
            textLeft = inside.right() + 1 - textWidth;
        else if (label->alignment() & Qt::AlignHCenter)
            textLeft = inside.left() + (inside.width() - textWidth) / 2;
        const int left = label->x() + textLeft;
        const int right = left + textWidth;
        out << scene << " " << label->objectName() << " \"" << label->text() << "\" text " << left << ".." << right
            << " font " << QFontInfo(label->font()).family() << " " << label->font().pixelSize() << "px";
        if (textWidth > inside.width())
            out << "  CLIPPED by " << textWidth - inside.width() << "px";
        if (left < 0)
            out << "  STARTS LEFT OF THE FORM";
        out << "\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(cyclora);
    Translations translations;
    translations.install(QLocale::system());
    app.setStyleSheet(StartUp::applicationStyleSheet());
    QStringList arguments = app.arguments().mid(1);
    if (arguments.removeAll(QStringLiteral("--arial-width")) > 0)
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed"));
    const QDir folder(arguments.isEmpty() ? QDir::currentPath() : arguments.first());
    QTextStream out(stdout);

    const Kind kinds[] = {
        {"pcr", TavroProgram::defaultProgram()},
        {"ramp", rampRecord("Slow cool", 95.0f, 40.0f, 1800)},
        {"heatblock", rampRecord("Overnight hold", 37.0f, 37.0f, 600)},
    };
    for (const char *hostName : {"library", "monitor"}) {
        ProgrammingWidget *editor = nullptr;
        QWidget *host = QLatin1String(hostName) == QLatin1String("library") ? libraryHost(editor) : monitorHost(editor);
        host->setAttribute(Qt::WA_StyledBackground);
        host->setStyleSheet(host->styleSheet() +
                            QStringLiteral(" QWidget#PCRGuiUI {background-image: url(:/Resources/app-bg.png) }"));
        host->show();
        for (const Kind &kind : kinds) {
            editor->loadProgram(kind.program);
            app.processEvents();
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(hostName), QLatin1String(kind.name));
            host->grab().save(folder.filePath(name + QStringLiteral(".png")));
            // The form alone at twice the size, over what its host paints behind
            // it, for reading the alignment of text and fields.
            QWidget *form = editor->findChild<QStackedWidget *>()->currentWidget();
            const QPixmap formShot = host->grab(QRect(form->mapTo(host, QPoint(0, 0)), form->size()));
            formShot.scaled(formShot.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(folder.filePath(name + QStringLiteral("-form-2x.png")));
            reportLabels(out, name, form);
        }
        delete host;
    }
    return 0;
}
