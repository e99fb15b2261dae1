#pragma once

// What every benchmark needs, with or without a window: medians, and the command-line
// options, "--name value" pairs where a value that is missing or unusable gives the
// benchmark's default.

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace qf::bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The word after `name` on the command line; empty when there is none.
inline QString optionText(const QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    return at < 0 || at + 1 >= arguments.size() ? QString() : arguments.at(at + 1);
}

// The number after `name` on the command line, or `fallback`.
inline int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    bool ok = false;
    const int value = optionText(arguments, name).toInt(&ok);
    return ok ? value : fallback;
}

// The positive number after `name`, or `fallback` when there is none or it is not one.
inline int positiveOption(const QStringList &arguments, const QString &name, int fallback)
{
    const int value = intOption(arguments, name, fallback);
    return value > 0 ? value : fallback;
}

// "1,4,8" after `name` gives {1, 4, 8}; pieces that are not positive numbers are left out,
// and nothing usable gives `fallback`.
inline QList<int> numberListOption(const QStringList &arguments, const QString &name,
                                   const QList<int> &fallback)
{
    QList<int> numbers;
    for (const QString &piece : optionText(arguments, name).split(QLatin1Char(','))) {
        bool ok = false;
        const int number = piece.trimmed().toInt(&ok);
        if (ok && number > 0)
            numbers << number;
    }
    return numbers.isEmpty() ? fallback : numbers;
}

} // namespace qf::bench
