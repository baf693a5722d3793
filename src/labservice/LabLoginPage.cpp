// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabLoginPage.h"

namespace {

// The page has two variable parts, both filled by html(): %PROBLEM%, inside main before the form,
// and %NEXT%, inside the hidden field's quoted value.
constexpr char kPage[] = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Cyclora lab: access token</title>
<style>
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; margin: 0; background: #f4f5f7; color: #1d2430; }
header { background: #24425e; color: #fff; padding: 0.6rem 1rem; }
header h1 { font-size: 1.2rem; margin: 0; }
main { padding: 1rem; max-width: 28rem; }
label { display: block; margin-bottom: 0.4rem; }
input[type=password] { width: 100%; box-sizing: border-box; font-size: 1rem; padding: 0.4rem; }
button { margin-top: 0.8rem; font-size: 1rem; padding: 0.4rem 1.2rem; }
.problem { color: #c62828; font-weight: bold; }
</style>
</head>
<body>
<header><h1>Cyclora lab</h1></header>
<main>
%PROBLEM%<form method="post" action="/login">
<label for="token">This lab's pages need its access token. The browser keeps it, so you give it once.</label>
<input type="password" id="token" name="token" autocomplete="current-password" required autofocus>
<input type="hidden" name="next" value="%NEXT%">
<button type="submit">Open</button>
</form>
</main>
</body>
</html>
)html";

} // namespace

QString LabLoginPage::safeNext(const QString &next)
{
    // A path of this server must start with one slash. "/runs?page=2" passes. "//host/x", which a
    // browser reads as another site, and anything with a backslash fall back to "/". So does
    // anything starting with /login, so the form never sends the browser back to itself.
    const bool ownPath = next.startsWith(QLatin1Char('/')) && !next.startsWith(QLatin1String("//")) &&
                         !next.contains(QLatin1Char('\\')) && !next.startsWith(QLatin1String(kPath));
    if (!ownPath)
        return QStringLiteral("/");
    // Control characters anywhere, tab, CR and LF among them, also give "/".
    for (const QChar c : next) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("/");
    }
    return next;
}

QByteArray LabLoginPage::html(const QString &next, const QString &problem)
{
    QString page = QLatin1String(kPage);
    // An empty problem leaves no paragraph at all; any other is escaped before it is wrapped in
    // markup.
    page.replace(QLatin1String("%PROBLEM%"),
                 problem.isEmpty() ? QString()
                                   : QStringLiteral("<p class=\"problem\">%1</p>\n").arg(problem.toHtmlEscaped()));
    // Escaping after the check keeps a quote in the path from ending the value attribute.
    page.replace(QLatin1String("%NEXT%"), safeNext(next).toHtmlEscaped());
    return page.toUtf8();
}
