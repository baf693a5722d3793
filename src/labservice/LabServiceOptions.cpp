// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabServiceOptions.h"

#include "CycloraVersion.h"
#include "labservice/LabService.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

// The highest TCP port a listen address may name.
constexpr int kHighestPort = 65535;
constexpr char kWebhooksSection[] = "webhooks";
// A secret's file may be read by its owner and its group (the service's own
// group, when root owns the file), never by anyone else, and written only by its owner.
constexpr mode_t kForbiddenSecretModeBits = S_IRWXO | S_IWGRP;
// Masks st_mode down to the permission bits, including setuid, setgid and sticky, for printing in
// octal. For example, 0100644 masked gives 0644, shown as "644".
constexpr mode_t kPermissionBits = 07777;

// The keys of the config file, outside any section: the options' long names.
constexpr char kBrokerKey[] = "broker";
constexpr char kBrokerCaKey[] = "broker-ca";
// The broker's password can be set only in the file: no command-line option carries it, and the
// password passed to parse takes precedence.
constexpr char kBrokerPasswordKey[] = "broker-password";
constexpr char kDatabaseKey[] = "database";
constexpr char kListenKey[] = "listen";
constexpr char kTokenFileKey[] = "token-file";
constexpr char kTlsCertKey[] = "tls-cert";
constexpr char kTlsKeyKey[] = "tls-key";
// The group name later goes into an MQTT shared-subscription filter and the client id, so its
// characters are restricted below.
constexpr char kGroupKey[] = "group";
constexpr char kKeepDaysKey[] = "keep-days";

// The config file as written: every value exactly as typed (trimmed, and
// without the double quotes that may enclose it). QSettings is not used to
// read it because it would change a password or a URL behind the user's back:
// it cuts a value at ';', splits it into a list at each comma (dropping the
// spaces around), and turns backslash sequences and @ByteArray(...) into
// other values.
struct ConfigFile
{
    // The absolute path. Messages use it, and relative file names in the file are resolved against
    // its folder.
    QString path;
    QHash<QString, QString> values;
    // Webhooks in the order the file lists them.
    QVector<LabWebhookTarget> webhooks;
    // Where each key was set, for messages.
    QHash<QString, int> lines;
};

// Strips one enclosing pair of double quotes, and only when the value both starts and ends with
// one. "\"a b\"" becomes "a b", while a lone "\"" or "a\"b" stays as is.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

// Without a group, every start uses the same fixed id, so the persistent session and its queued
// messages carry over. With one, the group, host and port make each instance a distinct client,
// even two on one host: group "east" on host "lab1" at port 8080 gives
// "cyclora-lab-east-lab1-8080".
QString LabServiceOptions::brokerClientId(const QString &hostName) const
{
    if (group.isEmpty())
        return QLatin1String(LabService::kClientId);
    return QStringLiteral("%1-%2-%3-%4").arg(QLatin1String(LabService::kClientId), group, hostName).arg(listenPort);
}

// Parses the command line, then reads the config file, then settles each setting with the command
// line taking precedence over the file. Settings are checked in a fixed order. The first problem
// returns Refused with its message, and help or version return Answered with their text.
LabServiceOptions LabServiceOptions::parse(const QStringList &arguments, const QString &password,
                                           const QString &defaultConfigFile)
{
    LabServiceOptions options;
    // Sets the outcome and the text, and returns a copy of the options for the caller to return at
    // once.
    const auto refuse = [&options](const QString &reason) {
        options.outcome = Outcome::Refused;
        options.text = reason;
        return options;
    };

    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("The lab service: takes every run that the lab's Cyclora PCs publish to the MQTT broker into one "
           "database, and serves them over HTTP."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, tr("Shows this help."));
    const QCommandLineOption version(QStringLiteral("version"), tr("Shows the version."));
    const QCommandLineOption config(
        QStringLiteral("config"),
        tr("The config file, whose keys are the long names of these options, with webhooks in a [webhooks] "
           "section and the broker's password as broker-password (default %1, read when it exists). The command "
           "line wins over it.")
            .arg(defaultConfigFile),
        QStringLiteral("FILE"));
    const QCommandLineOption broker(
        QStringLiteral("broker"),
        tr("The lab's MQTT broker, mqtt://[user@]host[:port] or mqtts://[user@]host[:port] (default %1). The "
           "password comes from %2 or the config file.")
            .arg(QLatin1String(kDefaultBroker), QLatin1String(kPasswordVariable)),
        QStringLiteral("URL"));
    const QCommandLineOption brokerCa(
        QStringLiteral("broker-ca"),
        tr("The certificate authority that signed an mqtts:// broker's certificate (default: the system's)."),
        QStringLiteral("FILE"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        tr("Where the runs are kept: an SQLite file (default %1) or postgresql://user@host[:port]/dbname, with the "
           "password from PGPASSWORD or ~/.pgpass.")
            .arg(LabStoreSettings::defaultSqlitePath()),
        QStringLiteral("FILE|URL"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        tr("The address and port the web server listens on (default %1:%2, this computer only). Another "
           "computer's address needs --token-file, --tls-cert and --tls-key.")
            .arg(QLatin1String(kDefaultListenAddress))
            .arg(kDefaultListenPort),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption tokenFile(
        QStringLiteral("token-file"),
        tr("A file holding the access token that the pages and the API ask for (at least %1 characters, such as "
           "the output of openssl rand -hex 32), readable by no one but its owner and group.")
            .arg(kMinTokenLength),
        QStringLiteral("FILE"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     tr("The web server's certificate (PEM): it then speaks HTTPS only."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), tr("The private key of --tls-cert (PEM)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption group(
        QStringLiteral("group"),
        tr("Shares the writing of the runs' states with the other instances of this group, through an MQTT shared "
           "subscription; each instance still serves the whole lab."),
        QStringLiteral("NAME"));
    const QCommandLineOption keepDays(QStringLiteral("keep-days"),
                                      tr("Deletes the runs that ended more than this many days ago, with their "
                                         "states, at start and once a day (default: keeps every run)."),
                                      QStringLiteral("DAYS"));
    parser.addOptions(
        {help, version, config, broker, brokerCa, database, listen, tokenFile, tlsCert, tlsKey, group, keepDays});
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    // Help and version are answered before the config file is read, so a broken file does not stop
    // them.
    if (parser.isSet(help)) {
        options.outcome = Outcome::Answered;
        options.text = parser.helpText();
        return options;
    }
    if (parser.isSet(version)) {
        options.outcome = Outcome::Answered;
        options.text = QStringLiteral("cyclora-lab %1\n").arg(QLatin1String(Cyclora::kVersionText));
        return options;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(tr("Unexpected argument \"%1\".").arg(parser.positionalArguments().constFirst()));

    // The config file.
    ConfigFile file;
    // The default file is read only if it exists, but a file named with --config must be readable.
    const QString configPath = parser.isSet(config) ? parser.value(config) : defaultConfigFile;
    if (parser.isSet(config) || QFileInfo::exists(configPath)) {
        file.path = QFileInfo(configPath).absoluteFilePath();
        options.configFile = file.path;
        QFile input(configPath);
        if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
            return refuse(tr("The config file %1 cannot be read: %2.").arg(configPath, input.errorString()));
        const QSet<QString> known = {kBrokerKey,    kBrokerCaKey, kBrokerPasswordKey, kDatabaseKey, kListenKey,
                                     kTokenFileKey, kTlsCertKey,  kTlsKeyKey,         kGroupKey,    kKeepDaysKey};
        QString section;
        QSet<QString> webhookNames;
        // Every line read is counted, blank and comment lines included, so the numbers in messages
        // match the file as seen in an editor.
        int lineNumber = 0;
        while (!input.atEnd()) {
            ++lineNumber;
            const QString line = QString::fromUtf8(input.readLine()).trimmed();
            const auto refuseLine = [&](const QString &reason) {
                return refuse(tr("The config file %1, line %2: %3.").arg(file.path).arg(lineNumber).arg(reason));
            };
            // Only whole lines starting with '#' or ';' are comments. A ';' inside a value stays
            // part of the value.
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
                continue;
            // The only section is [webhooks], and nothing switches back. Every key = value line
            // after it is therefore a webhook, never one of the top-level keys.
            if (line.startsWith(QLatin1Char('['))) {
                if (!line.endsWith(QLatin1Char(']')))
                    return refuseLine(tr("a section's name must end with ]"));
                // The name inside the brackets is trimmed, so "[ webhooks ]" is accepted.
                section = line.mid(1, line.size() - 2).trimmed();
                if (section != QLatin1String(kWebhooksSection))
                    return refuseLine(tr("there is no section [%1]; the only one is [%2]")
                                          .arg(section, QLatin1String(kWebhooksSection)));
                continue;
            }
            const int equals = line.indexOf(QLatin1Char('='));
            if (equals < 0)
                return refuseLine(tr("a line must be key = value"));
            const QString key = line.left(equals).trimmed();
            const QString value = unquoted(line.mid(equals + 1).trimmed());
            if (key.isEmpty())
                return refuseLine(tr("a line must be key = value"));
            if (section == QLatin1String(kWebhooksSection)) {
                const QUrl url(value, QUrl::StrictMode);
                const QString scheme = url.scheme().toLower();
                if (!url.isValid() || url.host().isEmpty() ||
                    (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
                    return refuseLine(tr("the webhook \"%1\" needs an http:// or https:// URL").arg(key));
                // Webhook names must be unique among webhooks. They are not checked against the
                // top-level keys.
                if (webhookNames.contains(key))
                    return refuseLine(tr("the webhook \"%1\" is named twice").arg(key));
                webhookNames.insert(key);
                file.webhooks.append(LabWebhookTarget{key, url});
                continue;
            }
            // Unknown keys are refused rather than ignored, so a misspelt key is reported instead
            // of silently having no effect.
            if (!known.contains(key))
                return refuseLine(tr("there is no key \"%1\"").arg(key));
            if (file.values.contains(key))
                return refuseLine(tr("the key \"%1\" is given twice").arg(key));
            file.values.insert(key, value);
            file.lines.insert(key, lineNumber);
        }
        // The file holds secrets: no one but the service may read it.
        if (file.values.contains(QLatin1String(kBrokerPasswordKey)) || !file.webhooks.isEmpty()) {
            struct stat status = {};
            // The mode is checked only when the file holds a password or webhooks. A file at 0644
            // is refused because others may read it, and its message shows "644"; 0640 passes.
            if (::stat(QFile::encodeName(configPath).constData(), &status) == 0 &&
                (status.st_mode & kForbiddenSecretModeBits) != 0)
                return refuse(tr("The config file %1 holds the broker's password or webhook URLs, but others may read "
                                 "or write it (mode %2): make it readable by its owner and group only, with chmod "
                                 "640 %1.")
                                  .arg(file.path, QString::number(status.st_mode & kPermissionBits, 8)));
        }
        // Webhooks come only from the file.
        options.webhooks = file.webhooks;
    }

    // A setting from the command line, else from the file; `where` names its
    // place for messages. A file name given in the file is taken from the file's folder.
    struct Setting
    {
        bool isSet = false;
        QString value;
        QString where;
        // Whether the value came from the file. It decides how relative paths are resolved and how
        // messages name the setting.
        bool fromFile = false;
    };
    // The command line is looked at first, so a value given there takes precedence over the same
    // key in the file.
    const auto setting = [&](const QCommandLineOption &option, const char *key) {
        Setting found;
        if (parser.isSet(option)) {
            found.isSet = true;
            found.value = parser.value(option);
            found.where = QStringLiteral("--%1").arg(QLatin1String(key));
        } else if (file.values.contains(QLatin1String(key))) {
            found.isSet = true;
            found.fromFile = true;
            found.value = file.values.value(QLatin1String(key));
            found.where = tr("key \"%1\" (line %2)").arg(QLatin1String(key)).arg(file.lines.value(QLatin1String(key)));
        }
        return found;
    };
    const auto refuseSetting = [&](const Setting &found, const QString &reason) {
        return refuse(found.fromFile ? tr("The config file %1, %2: %3").arg(file.path, found.where, reason)
                                     : tr("%1: %2").arg(found.where, reason));
    };
    // A command-line path is resolved against the working directory, and a file's path against the
    // file's folder. With the file /etc/cyclora/lab.conf, "token-file = token" becomes
    // /etc/cyclora/token.
    const auto filePath = [&](const Setting &found) {
        if (!found.fromFile)
            return QFileInfo(found.value).absoluteFilePath();
        return QFileInfo(QFileInfo(file.path).dir(), found.value).absoluteFilePath();
    };
    // Returns an empty string when the file is a readable regular file, and otherwise the message
    // to refuse with.
    const auto readableFile = [&](const Setting &found) -> QString {
        const QFileInfo info(filePath(found));
        if (!info.isFile() || !info.isReadable())
            return tr("the file %1 cannot be read").arg(info.absoluteFilePath());
        return QString();
    };

    QString error;
    const Setting brokerSetting = setting(broker, kBrokerKey);
    const std::optional<LabBrokerSettings> brokerSettings =
        LabBrokerSettings::fromUrl(brokerSetting.isSet ? brokerSetting.value : QLatin1String(kDefaultBroker), &error);
    if (!brokerSettings)
        return brokerSetting.fromFile ? refuseSetting(brokerSetting, error) : refuse(error);
    options.broker = *brokerSettings;
    const Setting caSetting = setting(brokerCa, kBrokerCaKey);
    if (caSetting.isSet) {
        // A CA file without TLS is refused rather than ignored.
        if (!options.broker.tls)
            return refuseSetting(caSetting, tr("a CA file is used only with an mqtts:// broker"));
        const QString problem = readableFile(caSetting);
        if (!problem.isEmpty())
            return refuseSetting(caSetting, problem);
        options.broker.caFile = filePath(caSetting);
    }
    // A non-empty password passed in takes precedence. Otherwise the file's broker-password is
    // used, which may itself be absent and so empty.
    options.broker.password = password.isEmpty() ? file.values.value(QLatin1String(kBrokerPasswordKey)) : password;

    const Setting databaseSetting = setting(database, kDatabaseKey);
    if (databaseSetting.isSet) {
        // A value with "://", or an empty one, goes to fromArgument as given. Anything else is a
        // file path and is resolved like other paths, so "runs.db" in the file lands in the config
        // file's folder.
        const QString argument = databaseSetting.value.contains(QLatin1String("://")) || databaseSetting.value.isEmpty()
                                     ? databaseSetting.value
                                     : filePath(databaseSetting);
        const std::optional<LabStoreSettings> store = LabStoreSettings::fromArgument(argument, &error);
        if (!store)
            return databaseSetting.fromFile ? refuseSetting(databaseSetting, error) : refuse(error);
        options.store = *store;
    } else {
        options.store = LabStoreSettings::sqlite(LabStoreSettings::defaultSqlitePath());
    }

    const Setting tokenSetting = setting(tokenFile, kTokenFileKey);
    if (tokenSetting.isSet) {
        const QString path = filePath(tokenSetting);
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            return refuseSetting(tokenSetting,
                                 tr("the token file %1 cannot be read: %2").arg(path, input.errorString()));
        struct stat status = {};
        // The mode is read with fstat on the handle already open, so the checked mode belongs to
        // the same file whose contents are read.
        if (::fstat(input.handle(), &status) == 0 && (status.st_mode & kForbiddenSecretModeBits) != 0)
            return refuseSetting(tokenSetting,
                                 tr("others may read or write the token file %1 (mode %2): make it readable by its "
                                    "owner only, with chmod 600 %1, or by its owner and the service's group, with "
                                    "chmod 0640 %1")
                                     .arg(path, QString::number(status.st_mode & kPermissionBits, 8)));
        // Surrounding whitespace is trimmed, such as the newline an editor or echo adds. The
        // length and character checks below apply to the trimmed token.
        options.token = input.readAll().trimmed();
        if (options.token.isEmpty())
            return refuseSetting(tokenSetting, tr("the token file %1 is empty").arg(path));
        // cpp-httplib decodes %-escapes in header values, so a '%' would not reach the check as sent.
        const auto outsideTokenCharacters = [](char c) { return c < '!' || c > '~' || c == '%'; };
        // The range '!' to '~' is printable ASCII without the space. Control bytes and bytes above
        // 127 fall outside it whether char is signed or not.
        if (std::any_of(options.token.cbegin(), options.token.cend(), outsideTokenCharacters))
            return refuseSetting(tokenSetting, tr("the token in %1 may hold only letters, digits and the visible "
                                                  "ASCII signs other than %, such as the output of openssl rand -hex "
                                                  "32")
                                                   .arg(path));
        if (options.token.size() < kMinTokenLength)
            return refuseSetting(tokenSetting, tr("the token in %1 is %2 characters long; it must have at least %3, "
                                                  "such as the output of openssl rand -hex 32")
                                                   .arg(path)
                                                   .arg(options.token.size())
                                                   .arg(kMinTokenLength));
    }

    const Setting certSetting = setting(tlsCert, kTlsCertKey);
    const Setting keySetting = setting(tlsKey, kTlsKeyKey);
    // A certificate without its key, or a key without its certificate, is refused. Whether these
    // files can be read is not checked here.
    if (certSetting.isSet != keySetting.isSet)
        return refuse(tr("--tls-cert and --tls-key go together: the web server needs both the certificate and its "
                         "key."));
    if (certSetting.isSet) {
        options.tlsCertFile = filePath(certSetting);
        options.tlsKeyFile = filePath(keySetting);
    }

    // The listen address is checked after the token and the TLS files, because a non-loopback
    // address needs both to be set already.
    const Setting listenSetting = setting(listen, kListenKey);
    if (listenSetting.isSet) {
        const QString value = listenSetting.value;
        // The last colon separates the port, so IPv6 works. "[::1]:8080" gives the address
        // "[::1]", unbracketed below to "::1", and port 8080. "8080" alone, or ":8080", fails the
        // colon > 0 test below.
        const int colon = value.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = value.midRef(colon + 1).toInt(&portOk);
        QString address = colon > 0 ? value.left(colon) : QString();
        if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
            address = address.mid(1, address.size() - 2);
        // QHostAddress accepts only numeric addresses, so a host name such as "localhost" gives a
        // null address and is refused.
        const QHostAddress host(address);
        if (colon <= 0 || !portOk || port < 1 || port > kHighestPort || host.isNull())
            return refuseSetting(listenSetting,
                                 tr("the listen address \"%1\" is not valid: give it as ADDR:PORT, such as "
                                    "127.0.0.1:%2")
                                     .arg(value)
                                     .arg(kDefaultListenPort));
        // Off this computer the pages and the API are guarded by the token, which must not cross the network in clear.
        if (!host.isLoopback() && options.token.isEmpty())
            return refuseSetting(listenSetting,
                                 tr("the listen address \"%1\" is reachable from other computers: give an access "
                                    "token with --token-file, and a certificate with --tls-cert and --tls-key")
                                     .arg(value));
        if (!host.isLoopback() && options.tlsCertFile.isEmpty())
            return refuseSetting(listenSetting,
                                 tr("the listen address \"%1\" is reachable from other computers, where the access "
                                    "token is accepted only over HTTPS: give a certificate with --tls-cert and "
                                    "--tls-key")
                                     .arg(value));
        // The address is stored in QHostAddress's own form, without brackets.
        options.listenAddress = host.toString();
        options.listenPort = port;
    }

    const Setting groupSetting = setting(group, kGroupKey);
    if (groupSetting.isSet) {
        // The pattern is compiled once per process. Its character set leaves out '/', '+' and '#',
        // which would change the meaning of the shared-subscription filter the group is placed in.
        static const QRegularExpression groupName(QStringLiteral("^[A-Za-z0-9_.-]{1,%1}$").arg(kMaxGroupLength));
        if (!groupName.match(groupSetting.value).hasMatch())
            return refuseSetting(groupSetting, tr("the group name \"%1\" must be 1 to %2 letters, digits, '.', '_' or "
                                                  "'-'")
                                                   .arg(groupSetting.value)
                                                   .arg(kMaxGroupLength));
        options.group = groupSetting.value;
    }

    const Setting keepSetting = setting(keepDays, kKeepDaysKey);
    if (keepSetting.isSet) {
        bool ok = false;
        const int days = keepSetting.value.toInt(&ok);
        // 0 is accepted; the option's text defines it as keeping every run.
        if (!ok || days < 0 || days > kMaxKeepDays)
            return refuseSetting(keepSetting, tr("the number of days to keep, \"%1\", must be a whole number from 0 "
                                                 "(keep every run) to %2")
                                                  .arg(keepSetting.value)
                                                  .arg(kMaxKeepDays));
        options.keepDays = days;
    }
    // Every given setting passed its checks. Settings not given keep the values the options were
    // built with.
    return options;
}
