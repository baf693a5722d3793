// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <array>

// A home folder of the test's own while the object lives: HOME and the XDG
// folders for configuration, data, cache and state point into a fresh
// temporary folder, so that the working library, the run history and the
// settings a test writes never reach the user's, and each case starts with
// none. XDG variables matter because a desktop session sets them, and then
// they win over HOME. When the object goes, the variables are as they were.
//
// Qt reads the settings folder once per process; the home points QSettings at
// its own folder too, and back at the previous one when it goes.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        for (const Variable &variable : kVariables) {
            m_saved.append({variable.name, qEnvironmentVariableIsSet(variable.name), qgetenv(variable.name)});
        }
        if (!m_folder.isValid())
            return;
        for (const Variable &variable : kVariables) {
            const QString path = folderOf(variable);
            if (!QDir().mkpath(path))
                return;
            qputenv(variable.name, QFile::encodeName(path));
        }
        setSettingsPath(configFolder());
        m_valid = true;
    }

    ~TemporaryHome()
    {
        for (const Saved &saved : qAsConst(m_saved)) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
        setSettingsPath(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") ? QDir::homePath() + QStringLiteral("/.config")
                                                                       : qEnvironmentVariable("XDG_CONFIG_HOME"));
    }

    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    // False when the folder or one of its XDG folders could not be made; the
    // environment may then still be the user's.
    bool isValid() const { return m_valid; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    QString configFolder() const { return m_folder.filePath(QStringLiteral(".config")); }

    // For a program the test starts: the same home in its environment.
    void applyTo(QProcessEnvironment &environment) const
    {
        for (const Variable &variable : kVariables) {
            environment.insert(QString::fromLatin1(variable.name), folderOf(variable));
        }
    }

private:
    struct Variable
    {
        const char *name;
        const char *folder; // inside the home; empty: the home itself
    };
    static constexpr std::array<Variable, 5> kVariables{{
        {"HOME", ""},
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
    }};
    struct Saved
    {
        const char *name;
        bool wasSet;
        QByteArray value;
    };

    QString folderOf(const Variable &variable) const
    {
        return *variable.folder ? m_folder.filePath(QString::fromLatin1(variable.folder)) : m_folder.path();
    }

    static void setSettingsPath(const QString &folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    }

    QTemporaryDir m_folder;
    QVector<Saved> m_saved;
    bool m_valid = false;
};
