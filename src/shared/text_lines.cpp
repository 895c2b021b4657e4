/*
 * Splits text into lines in one pass, collecting characters and emitting the line at each break.
 */
#include "text_lines.h"

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    QString line;
    bool lineOpen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\0')
            break;
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            lineOpen = false;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            continue;
        }
        line.append(c);
        lineOpen = true;
    }
    // lineOpen is false right after a break, so "a\n" yields just ["a"].
    if (lineOpen)
        lines.append(line);
    return lines;
}
