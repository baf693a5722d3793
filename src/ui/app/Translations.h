// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// The program's texts in the user's language. English is the language of the
// code and needs nothing; for another language Cyclora's own catalogue
// (compiled into the program) is installed together with Qt's catalogue for the
// same language (the texts of the file dialogs and standard buttons), when the
// system has it.
class Translations
{
public:
    Translations();
    ~Translations();
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

    // Installs the catalogues for the first of the locale's languages that
    // Cyclora is translated into; false, with nothing installed, when there is
    // none (English stays).
    bool install(const QLocale &locale);
    // Takes back what install() put in place.
    void remove();

    // The installed language ("es"), or empty while the texts are English.
    QString language() const;
    bool hasQtCatalogue() const { return m_qtInstalled; }

    // The languages Cyclora is translated into, from the catalogues compiled in.
    static QStringList availableLanguages();

    static constexpr char kCatalogueFolder[] = ":/translations";
    static constexpr char kCatalogueName[] = "cyclora";
    static constexpr char kQtCatalogueName[] = "qtbase";

private:
    QTranslator m_cyclora;
    QTranslator m_qt;
    bool m_installed = false;
    bool m_qtInstalled = false;
    bool m_localeChanged = false;
    QLocale m_previousLocale;
};
