#pragma once

#include "netrcfile.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The credentials file as the client reads it, piece by piece: what reading it and
// changing it in place both need.
namespace qf::netrc {

bool isBlank(char c);

// What the composer needs to know about each piece of the file: where it stands and what
// part it plays. Offsets are byte offsets into the text; `end` is exclusive.
struct Item
{
    enum Kind
    {
        EntryStart, // "machine" or "default" in keyword position
        Keyword,    // login, password, account and their synonyms
        Value,      // the token after machine, login, password or account
        Unknown,    // a token cadaver warns about and skips
        Macro,      // "macdef", the rest of its line and its body up to an empty line
        Comment,    // '#' at the start of a token, up to the line break
    };
    enum Role
    {
        Plain,
        MachineName,   // the value after "machine"
        LoginValue,    // the value after "login" or "user"
        PasswordValue, // the value after "password" or "passwd"
    };
    Kind kind;
    qsizetype start;
    qsizetype end;
    bool isDefault = false;
    Role role = Plain;
    qsizetype entry = -1; // index of the entry a value belongs to; -1 before any entry
};

struct Parsed
{
    QList<Item> items;
    QList<NetrcEntry> entries;
    bool endsInMacro = false; // the text ends inside a macro body with no empty line after it
    std::optional<NetrcUnfinished> unfinished;
};

// Reads the whole text: its pieces in order, its entries, and whether it ends inside a
// macro or with a keyword still waiting for its value.
Parsed parse(const QByteArray &text);

} // namespace qf::netrc
