#pragma once

#include <QString>

namespace qf {

// Removes every character with a code below 33 (blanks, tabs, line breaks and other
// control characters) from both ends. Used wherever user or client text is tidied.
QString trimControl(const QString &text);

// Removes only blanks (code 32) from both ends; other whitespace stays.
QString trimBlanks(const QString &text);

// A tooltip that shows `text` as written. Qt guesses whether a tooltip is markup, so a
// remote name such as "<b>x</b>" would be drawn bold: the text goes escaped into a
// paragraph that keeps its blanks and line breaks. Empty stays empty (no tooltip).
QString plainToolTip(const QString &text);

} // namespace qf
