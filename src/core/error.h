#pragma once

#include <QString>

#include <stdexcept>

namespace qf {

// An error raised inside an event handler; the window's handler wrapper reports its text.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace qf
