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

// What a benchmark copying a tree of small files over a slow link is told: the round trip
// (0: no delaying proxy), the tree, how many runs, and the numbers of clients to try.
struct TreeCopyOptions
{
    int rttMs = 0;
    int files = 1000;
    int folders = 50;
    int runs = 3;
    QList<int> clients{1, 4, 8};
    // Apache's connections served at once (prefork, keep-alive on); 0: no such limit.
    int apacheWorkers = 0;

    // How long one copy may take before it counts as hung: every file a few round trips.
    int limitSeconds() const { return 120 + files * (rttMs + 5) * 6 / 1000; }
};

// `--rtt-ms`, `--files`, `--folders`, `--runs`, `--clients` and `--apache-workers`; a round trip
// that is not given, or not a number, is `defaultRttMs`; `minRttMs` is the least one accepted.
inline TreeCopyOptions readTreeCopyOptions(const QStringList &arguments, int defaultRttMs,
                                           int minRttMs)
{
    TreeCopyOptions options;
    options.rttMs = intOption(arguments, QStringLiteral("--rtt-ms"), defaultRttMs);
    if (options.rttMs < minRttMs)
        options.rttMs = defaultRttMs;
    options.files = positiveOption(arguments, QStringLiteral("--files"), options.files);
    options.folders = positiveOption(arguments, QStringLiteral("--folders"), options.folders);
    options.runs = positiveOption(arguments, QStringLiteral("--runs"), options.runs);
    options.clients = numberListOption(arguments, QStringLiteral("--clients"), options.clients);
    options.apacheWorkers = intOption(arguments, QStringLiteral("--apache-workers"), 0);
    return options;
}

} // namespace qf::bench
