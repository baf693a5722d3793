// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/Translations.h"

#include "ui/app/AppLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

namespace {

const char kCatalogueSeparator[] = "_";
const char kCatalogueSuffix[] = ".qm";

} // namespace

// The catalogues are compiled into the widget library, whose resources are not
// registered until someone asks. Outside the anonymous namespace: the resource's
// registration function is declared where this is.
static void registerCatalogues()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(cyclora_translations);
        return true;
    }();
    Q_UNUSED(registered)
}

Translations::Translations() = default;

Translations::~Translations()
{
    remove();
}

bool Translations::install(const QLocale &locale)
{
    remove();
    registerCatalogues();
    // The user's languages in their order of preference: English, the language
    // the texts are written in, wins over any later one.
    for (const QString &name : locale.uiLanguages()) {
        const QLocale candidate(name);
        if (candidate.language() == QLocale::English)
            return false;
        if (m_cyclora.load(candidate, QLatin1String(kCatalogueName), QLatin1String(kCatalogueSeparator),
                           QLatin1String(kCatalogueFolder), QLatin1String(kCatalogueSuffix)))
            break;
    }
    if (m_cyclora.isEmpty())
        return false;
    QCoreApplication::installTranslator(&m_cyclora);
    m_installed = true;

    const QLocale language(m_cyclora.language());
    if (m_qt.load(language, QLatin1String(kQtCatalogueName), QLatin1String(kCatalogueSeparator),
                  QLibraryInfo::location(QLibraryInfo::TranslationsPath), QLatin1String(kCatalogueSuffix))) {
        QCoreApplication::installTranslator(&m_qt);
        m_qtInstalled = true;
    }
    // The pictures that carry a caption come in the language of the default
    // locale; a language chosen apart from the locale (LANGUAGE=es with an
    // English locale) must bring its pictures too.
    if (QLocale().language() != language.language()) {
        m_previousLocale = QLocale();
        QLocale::setDefault(language);
        m_localeChanged = true;
    }
    qCDebug(lcApp).noquote() << "Language" << m_cyclora.language() << "Qt catalogue" << m_qtInstalled;
    return true;
}

void Translations::remove()
{
    if (m_localeChanged) {
        QLocale::setDefault(m_previousLocale);
        m_localeChanged = false;
    }
    if (m_qtInstalled) {
        QCoreApplication::removeTranslator(&m_qt);
        m_qtInstalled = false;
    }
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_cyclora);
        m_installed = false;
    }
}

QString Translations::language() const
{
    return m_installed ? m_cyclora.language() : QString();
}

QStringList Translations::availableLanguages()
{
    registerCatalogues();
    const QString prefix = QLatin1String(kCatalogueName) + QLatin1String(kCatalogueSeparator);
    QStringList languages;
    const QStringList files =
        QDir(QLatin1String(kCatalogueFolder)).entryList({prefix + QLatin1Char('*') + QLatin1String(kCatalogueSuffix)});
    for (const QString &file : files)
        languages << file.mid(prefix.size(), file.size() - prefix.size() - int(qstrlen(kCatalogueSuffix)));
    return languages;
}
