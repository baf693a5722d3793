// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabStoreSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr char kFolderName[] = "cyclora-lab";
constexpr char kFileName[] = "lab.sqlite";
constexpr char kPostgresScheme[] = "postgresql";
constexpr char kPostgresShortScheme[] = "postgres";
constexpr int kHighestPort = 65535;
// systemd sets it to the service's state folder (StateDirectory=), several separated by ':'.
constexpr char kStateDirectoryVariable[] = "STATE_DIRECTORY";

} // namespace

QString LabStoreSettings::defaultSqlitePath()
{
    // Only the first of the colon-separated folders is used, so "/var/lib/a:/var/lib/b" gives
    // /var/lib/a/lab.sqlite; an unset or empty variable falls through to the data location.
    const QString state = qEnvironmentVariable(kStateDirectoryVariable).section(QLatin1Char(':'), 0, 0);
    if (!state.isEmpty())
        return QDir(state).filePath(QLatin1String(kFileName));
    // GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share without it.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The cyclora-lab folder is only named here, not created.
    return QDir(data).filePath(QStringLiteral("%1/%2").arg(QLatin1String(kFolderName), QLatin1String(kFileName)));
}

LabStoreSettings LabStoreSettings::sqlite(const QString &path)
{
    LabStoreSettings settings;
    settings.kind = Kind::Sqlite;
    settings.path = path;
    return settings;
}

std::optional<LabStoreSettings> LabStoreSettings::fromArgument(const QString &argument, QString *error)
{
    // Fills `error` only when the caller passed a place for it, and always yields no settings, so
    // each check below can return through it.
    const auto refuse = [&](const QString &reason) -> std::optional<LabStoreSettings> {
        if (error)
            *error = tr("The database \"%1\" is not valid: %2. Give a file name, or "
                        "postgresql://user@host[:port]/dbname.")
                         .arg(argument, reason);
        return std::nullopt;
    };
    const QString text = argument.trimmed();
    if (text.isEmpty())
        return refuse(tr("it is empty"));
    const QString lower = text.toLower();
    if (!lower.startsWith(QLatin1String(kPostgresScheme) + QLatin1String("://")) &&
        !lower.startsWith(QLatin1String(kPostgresShortScheme) + QLatin1String("://"))) {
        // Any other scheme is refused instead of being taken for a relative file name with "://"
        // in it.
        if (text.contains(QLatin1String("://")))
            return refuse(tr("only files and postgresql:// are known"));
        // A relative name is made absolute against the current working directory.
        return sqlite(QFileInfo(text).absoluteFilePath());
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return refuse(url.errorString());
    if (!url.password().isEmpty())
        return refuse(tr("a password must not be given in it (use PGPASSWORD or ~/.pgpass)"));
    if (url.host().isEmpty())
        return refuse(tr("it names no host"));
    if (url.userName().isEmpty())
        return refuse(tr("it names no user"));
    // The path "/runs" gives "runs"; "/" or no path gives an empty name, and "/a/b" holds a slash,
    // so both are refused.
    const QString database = url.path().mid(1);
    if (database.isEmpty() || database.contains(QLatin1Char('/')))
        return refuse(tr("it must name one database after the host"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(tr("it must hold nothing after the database"));
    LabStoreSettings settings;
    settings.kind = Kind::Postgres;
    settings.host = url.host();
    settings.user = url.userName();
    settings.database = database;
    // A URL without a port takes 5432; an explicit ":0" gives 0, which the range check below
    // refuses.
    settings.port = url.port(kPostgresPort);
    if (settings.port <= 0 || settings.port > kHighestPort)
        return refuse(tr("the port must be from 1 to %1").arg(kHighestPort));
    return settings;
}

QString LabStoreSettings::description() const
{
    if (kind == Kind::Sqlite)
        return path;
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}
