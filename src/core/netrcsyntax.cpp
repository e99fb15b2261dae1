#include "netrcsyntax.h"

#include <algorithm>

namespace qf::netrc {

namespace {

int lineNumberAt(const QByteArray &text, qsizetype pos)
{
    return int(text.left(pos).count('\n')) + 1;
}

enum class Expect
{
    Keyword,
    Machine,
    Login,
    Password,
    Account
};

// Reads the text line by line, token by token, keeping what the last keyword expects.
class Reader
{
public:
    explicit Reader(const QByteArray &text) : m_text(text) {}
    Parsed read();

private:
    void readMacroLine(qsizetype lineStart, qsizetype lineEnd);
    void readLine(qsizetype lineStart, qsizetype lineEnd);
    // The token at `p`, its quotes taken out; `p` ends past it.
    QByteArray readWord(qsizetype &p, qsizetype lineEnd) const;
    void takeValue(const QByteArray &word, qsizetype start, qsizetype end);
    // False when the rest of the line belongs to the token (a macro's name and body).
    bool takeKeyword(const QByteArray &word, qsizetype start, qsizetype end);
    void finish();

    const QByteArray &m_text;
    Parsed m_out;
    Expect m_expect = Expect::Keyword;
    NetrcEntry *m_current = nullptr;
    qsizetype m_macroStart = -1;
};

Parsed Reader::read()
{
    qsizetype lineStart = 0;
    while (lineStart < m_text.size()) {
        qsizetype lineEnd = m_text.indexOf('\n', lineStart);
        lineEnd = lineEnd < 0 ? m_text.size() : lineEnd + 1;
        if (m_macroStart >= 0)
            readMacroLine(lineStart, lineEnd);
        else
            readLine(lineStart, lineEnd);
        lineStart = lineEnd;
    }
    finish();
    return m_out;
}

void Reader::readMacroLine(qsizetype lineStart, qsizetype lineEnd)
{
    // A macro body ends with the first line that holds nothing but blanks.
    const bool empty =
        std::all_of(m_text.constBegin() + lineStart, m_text.constBegin() + lineEnd, isBlank);
    if (empty) {
        m_out.items.append({Item::Macro, m_macroStart, lineEnd});
        m_macroStart = -1;
    }
}

void Reader::readLine(qsizetype lineStart, qsizetype lineEnd)
{
    qsizetype p = lineStart;
    while (p < lineEnd) {
        while (p < lineEnd && isBlank(m_text.at(p)))
            ++p;
        if (p >= lineEnd)
            return;
        if (m_text.at(p) == '#') {
            qsizetype commentEnd = lineEnd;
            if (commentEnd > p && m_text.at(commentEnd - 1) == '\n')
                --commentEnd;
            if (commentEnd > p && m_text.at(commentEnd - 1) == '\r')
                --commentEnd;
            m_out.items.append({Item::Comment, p, commentEnd});
            return;
        }
        const qsizetype start = p;
        const QByteArray word = readWord(p, lineEnd);
        if (m_expect != Expect::Keyword)
            takeValue(word, start, p);
        else if (!takeKeyword(word, start, p))
            return;
    }
}

QByteArray Reader::readWord(qsizetype &p, qsizetype lineEnd) const
{
    // Quotes may open anywhere in a token; a quoted piece runs to the same quote character
    // or to the end of the line, and the pieces are joined.
    QByteArray word;
    char quote = 0;
    for (; p < lineEnd; ++p) {
        const char c = m_text.at(p);
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c != '\n')
                word += c;
            continue;
        }
        if (isBlank(c))
            break;
        if (c == '"' || c == '\'')
            quote = c;
        else
            word += c;
    }
    return word;
}

void Reader::takeValue(const QByteArray &word, qsizetype start, qsizetype end)
{
    const QString value = QString::fromUtf8(word);
    Item::Role role = Item::Plain;
    if (m_expect == Expect::Machine) {
        m_out.entries.last().machine = value;
        role = Item::MachineName;
    } else if (m_current) {
        if (m_expect == Expect::Login) {
            m_current->login = value;
            m_current->hasLogin = true;
            role = Item::LoginValue;
        } else if (m_expect == Expect::Password) {
            m_current->password = value;
            m_current->hasPassword = true;
            role = Item::PasswordValue;
        } else {
            m_current->account = value;
        }
    }
    m_out.items.append({Item::Value, start, end, false, role, m_out.entries.size() - 1});
    m_expect = Expect::Keyword;
}

bool Reader::takeKeyword(const QByteArray &word, qsizetype start, qsizetype end)
{
    if (word == "machine" || word == "default") {
        NetrcEntry entry;
        entry.isDefault = word == "default";
        m_out.entries.append(entry);
        m_current = &m_out.entries.last();
        m_out.items.append({Item::EntryStart, start, end, entry.isDefault});
        if (!entry.isDefault)
            m_expect = Expect::Machine;
        return true;
    }
    if (word == "macdef") {
        // The name and whatever else stands on this line belong to the macro.
        m_macroStart = start;
        return false;
    }
    if (word == "login" || word == "user")
        m_expect = Expect::Login;
    else if (word == "password" || word == "passwd")
        m_expect = Expect::Password;
    else if (word == "account")
        m_expect = Expect::Account;
    m_out.items.append({m_expect == Expect::Keyword ? Item::Unknown : Item::Keyword, start, end});
    return true;
}

void Reader::finish()
{
    if (m_macroStart >= 0) {
        m_out.items.append({Item::Macro, m_macroStart, m_text.size()});
        m_out.endsInMacro = true;
    }
    if (m_expect == Expect::Keyword)
        return;
    // The last keyword still waits for its value: whatever is appended would become it.
    const auto waiting =
        std::find_if(m_out.items.crbegin(), m_out.items.crend(), [](const Item &i) {
            return i.kind == Item::Keyword || i.kind == Item::EntryStart;
        });
    if (waiting != m_out.items.crend())
        m_out.unfinished = NetrcUnfinished{
            lineNumberAt(m_text, waiting->start),
            QString::fromUtf8(m_text.mid(waiting->start, waiting->end - waiting->start))};
}

} // namespace

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Parsed parse(const QByteArray &text)
{
    return Reader(text).read();
}

} // namespace qf::netrc
