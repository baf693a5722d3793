// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// A console program built on the widget-free layers alone: it reads a library
// file and looks for machines, as a headless tool would. That it builds, runs
// and loads no widget library is what the layering promises.

#include "device/HidapiTransport.h"
#include "device/TavroConnectionModel.h"
#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc != 2) {
        QTextStream(stderr) << "usage: cyclora-layer-probe LIBRARY.plf\n";
        return 2;
    }
    TavroProgramModel library;
    QString error;
    if (!ProgramExporter::importLibraryFile(QString::fromLocal8Bit(argv[1]), library, &error)) {
        QTextStream(stderr) << "library not read: " << error << '\n';
        return 1;
    }
    out << "protocols: " << library.count() << '\n';
    for (int row = 0; row < library.count(); ++row)
        out << "  " << library.programAt(row).name() << '\n';

    HidapiTransport usb;
    TavroConnectionModel machines(usb);
    machines.update();
    out << "machines: " << machines.connectionCount() << '\n';
    return 0;
}
