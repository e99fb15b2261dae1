#pragma once

#include <QString>

namespace qf {

// Removes every character with a code below 33 (blanks, tabs, line breaks and other
// control characters) from both ends. Used wherever user or client text is tidied.
QString trimControl(const QString &text);

// Removes only blanks (code 32) from both ends; other whitespace stays.
QString trimBlanks(const QString &text);

} // namespace qf
