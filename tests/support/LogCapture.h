// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QLoggingCategory>
#include <QStringList>

// Collects the lines one logging category ("cyclora.device", ...) writes while it
// lives, so that tests can compare the trace texts exactly and count them. The
// category's trace lines, off by default, are turned on meanwhile. Other
// categories pass through untouched.
class LogCapture
{
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        m_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
    }
    ~LogCapture()
    {
        // Reinstalling the earlier filter applies it again to every category.
        QLoggingCategory::installFilter(m_previousFilter);
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_current && context.category && s_current->m_category == context.category) {
            s_current->m_lines.append(text);
            return;
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }

    static void filter(QLoggingCategory *category)
    {
        if (s_current && s_current->m_previousFilter)
            s_current->m_previousFilter(category);
        if (s_current && s_current->m_category == category->categoryName())
            category->setEnabled(QtDebugMsg, true);
    }

    inline static LogCapture *s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QStringList m_lines;
};
