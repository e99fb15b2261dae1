#pragma once

#include <QString>

#include <functional>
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

// Runs `body` and returns what an exception escaping it says; a null text when none did.
// The workers of the runs report every failure this way instead of dropping it.
QString failureOf(const std::function<void()> &body);

} // namespace qf
