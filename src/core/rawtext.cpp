/*
 * Decodes bytes into text, giving each undecodable byte a code unit of its own, and encodes such
 * text for system calls. validSequenceLength settles what decodeRaw hands to Qt and what it maps
 * byte by byte; resolvedPath goes through both directions around realpath. visibleText builds on
 * displayText, and both write U+FFFD over what they hide, so a changed result no longer leads back
 * to the name.
 */
#include "rawtext.h"

#include <cstdlib>

namespace qf {

namespace {

constexpr char16_t kRawBase = 0xDC00;

bool isRawStandIn(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at `i`, or 0 when the byte there starts none.
qsizetype validSequenceLength(QByteArrayView bytes, qsizetype i)
{
    // The caller keeps `i` below the size, since the lead byte is read unchecked.
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range allowed for the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid; this must precede the reads
    // below.
    if (i + length > bytes.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

QString decodeRaw(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        // Runs of valid UTF-8 are decoded in one piece; ASCII needs no check at all.
        qsizetype run = i;
        while (run < bytes.size()) {
            const qsizetype length = validSequenceLength(bytes, run);
            if (length == 0)
                break;
            run += length;
        }
        if (run > i) {
            text += QString::fromUtf8(bytes.sliced(i, run - i));
            i = run;
            continue;
        }
        // Only one byte is consumed, and the next is tested afresh: E2 82 41 gives U+DCE2, U+DC82
        // and "A".
        text += QChar(char16_t(kRawBase + static_cast<unsigned char>(bytes[i])));
        ++i;
    }
    return text;
}

QByteArray encodeRaw(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isRawStandIn(text[i].unicode()))
            continue;
        bytes += text.sliced(start, i - start).toUtf8();
        bytes += static_cast<char>(text[i].unicode() - kRawBase);
        start = i + 1;
    }
    bytes += text.sliced(start).toUtf8();
    return bytes;
}

bool holdsRawBytes(QStringView text)
{
    for (QChar c : text) {
        if (isRawStandIn(c.unicode()))
            return true;
    }
    return false;
}

QString displayText(const QString &text)
{
    if (!holdsRawBytes(text))
        return text;
    QString shown = text;
    for (QChar &c : shown) {
        if (isRawStandIn(c.unicode()))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

namespace {

bool confusesLine(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // The direction embeddings, overrides and isolates are format characters, a category the
    // switch lets through.
    const char16_t code = c.unicode();
    return (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

} // namespace

QString visibleText(const QString &text)
{
    QString shown = displayText(text);
    for (QChar &c : shown) {
        if (confusesLine(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QString resolvedPath(const QString &path)
{
    // Given a null buffer, realpath allocates the result, which must be freed after decodeRaw has
    // copied it.
    char *resolved = ::realpath(encodeRaw(path).constData(), nullptr);
    if (!resolved)
        return path;
    const QString text = decodeRaw(resolved);
    std::free(resolved);
    return text;
}

} // namespace qf
