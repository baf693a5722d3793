#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>

// Collects the debug lines of one logging category while it lives, so that a
// test can check a trace line was written, and written only once.
class LogCapture
{
public:
    explicit LogCapture(const char *category) : m_category(category)
    {
        s_active = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }

    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        LogCapture *self = s_active;
        if (self && type == QtDebugMsg && context.category && std::strcmp(context.category, self->m_category) == 0)
            self->m_lines.append(message);
        else if (self && self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline LogCapture *s_active = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
