// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QString>

// The page that asks for the lab's access token, in place of any page asked
// for without it. Its form posts the token to /login with the address the
// browser asked for, to which the server sends it back once the token is right.
// The address is the only text of the request the page shows, and it is escaped.
class LabLoginPage
{
public:
    static constexpr char kPath[] = "/login";

    // `next`: where to go back to; `problem`: what went wrong last, if anything.
    static QByteArray html(const QString &next, const QString &problem = QString());
    // `next` when it is a path of this server, else "/": the form must not
    // send the browser to another site.
    static QString safeNext(const QString &next);
};
