#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qf::test {

// A temporary folder to use as HOME, so that no test reads or writes the real user's
// ~/.netrc, ~/.config or ~/.cadaverrc. Removed with the object.
class TestHome
{
public:
    TestHome();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const; // no trailing "/"
    QString netrcPath() const;

    // Writes ~/.netrc (mode 0600) with a "default" entry, which cadaver uses for any host:
    //   default
    //   login LOGIN
    //   password PASSWORD
    //   #server SERVERURL
    // Values are quoted (see netrcQuote) where cadaver's reader would otherwise split or drop
    // them. Returns false (with a warning) when the file cannot be written.
    bool writeNetrc(const QString &serverUrl, const QString &login, const QString &password);

    // Sets HOME of the current process to path(). Call it before anything reads HOME.
    void activate();

    // A netrc token that cadaver reads back as `value`: unchanged when it holds no blank,
    // quote or '#'; otherwise pieces in single quotes, with runs of single quotes in double
    // quotes, written next to each other (the reader joins them): it's -> 'it'"'"'s'.
    static QByteArray netrcQuote(const QString &value);

private:
    QTemporaryDir m_dir;
};

} // namespace qf::test
