/*
 * Splits paths at their last separator, dot or colon and turns free text into file names. The path
 * functions share lastSeparator and cut the text at the position found. MakeValidFileName filters
 * character by character, then merges double blanks and transliterates the result.
 */
#include "common/comFunctions.h"

#include "common/comText.h"

namespace kivra {

namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Gives -1 without a separator, so a caller's + 1 then starts at the first character.
qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

bool isInvalidNameChar(QChar c) {
    static const QString invalid = QStringLiteral("\\/:*?\"<>|,");
    // Control characters name nothing on our file layer, so they go like the classic ones.
    return invalid.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

} // namespace

QString GetFolder(const QString& path) {
    const qsizetype sep = lastSeparator(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < sep) return path;
    qsizetype end = path.size();
    // A colon also stops the walk but stays in the result: "C:b.txt" gives "C:".
    while (end > 0 && path[end - 1] != QLatin1Char(':') && !isSeparator(path[end - 1]))
        --end;
    // The root keeps its separator: "/b.txt" lies in "/", not in the current folder.
    if (end > 1 && isSeparator(path[end - 1])) --end;
    return path.left(end);
}

QString GetFileName(const QString& path) {
    if (!path.contains(QLatin1Char('.'))) return QString();
    const qsizetype cut = std::max(lastSeparator(path), path.lastIndexOf(QLatin1Char(':')));
    return path.mid(cut + 1);
}

QString fileNameOfPath(const QString& path) {
    return path.mid(lastSeparator(path) + 1);
}

QString stripExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? path.left(dot) : path;
}

// Distances count in the source text: in "a.b.txt" five characters follow the first dot and three
// the second, so "ab.txt" results.
QString MakeValidFileName(const QString& text) {
    const qsizetype n = text.size();
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (isInvalidNameChar(c)) {
            // A blank next to the character already separates the words, so "a /b" gives "a b";
            // "a//b" gets two blanks, which the final replace merges.
            const bool blankBeside =
                (i > 0 && text[i - 1] == QLatin1Char(' ')) || (i + 1 < n && text[i + 1] == QLatin1Char(' '));
            if (i > 0 && !blankBeside && !out.isEmpty()) out.append(QLatin1Char(' '));
        } else if (c == QLatin1Char('.')) {
            // Only a dot that can open an extension survives.
            if (n - i - 1 <= 4) out.append(c);
        } else if (c == QLatin1Char(' ')) {
            // Blanks before the first kept character are dropped.
            if (!out.isEmpty()) out.append(c);
        } else {
            out.append(c);
        }
    }
    return transliterateText(replace(out, QStringLiteral("  "), QStringLiteral(" ")));
}

} // namespace kivra
