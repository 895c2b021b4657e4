/*
 * Decides whether an answer holds the success word standing alone, testing each occurrence's
 * neighbours as whole Unicode characters so surrogate pairs are judged as one.
 */
#include "update_answer.h"

namespace {

constexpr QStringView SuccessWord = u"OK";

bool IsLetterOrDigit(char32_t code)
{
    return QChar::isLetter(code) || QChar::isDigit(code);
}

// The character that ends just before position; text must not start there.
char32_t CharacterBefore(QStringView text, qsizetype position)
{
    const QChar last = text[position - 1];
    // A low surrogate after a high one is combined, so a letter outside the Basic Multilingual
    // Plane still counts.
    if (last.isLowSurrogate() && position >= 2 && text[position - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[position - 2], last);
    return last.unicode();
}

// The character that starts at position; text must not end there.
char32_t CharacterAt(QStringView text, qsizetype position)
{
    const QChar first = text[position];
    if (first.isHighSurrogate() && position + 1 < text.size() &&
        text[position + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, text[position + 1]);
    return first.unicode();
}

} // namespace

bool AnswerReportsSuccess(QStringView answer)
{
    // Restarting at at + 1 tries every later hit: in "NOTOK OK" the hit at 3 follows T, the hit at
    // 6 stands alone.
    for (qsizetype at = answer.indexOf(SuccessWord); at >= 0;
         at = answer.indexOf(SuccessWord, at + 1)) {
        const qsizetype end = at + SuccessWord.size();
        const bool touchedBefore = at > 0 && IsLetterOrDigit(CharacterBefore(answer, at));
        const bool touchedAfter = end < answer.size() && IsLetterOrDigit(CharacterAt(answer, end));
        if (!touchedBefore && !touchedAfter)
            return true;
    }
    return false;
}
