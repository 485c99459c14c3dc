/*
 * Turns a text document into RTF bytes in two walks over its blocks and fragments. The first walk
 * gathers the distinct font families and explicit text colours, because RTF wants those tables
 * ahead of the text. The second writes each paragraph and run, pointing into the tables by
 * position, so both walks must derive family and colour in the same way. Text passes through one
 * character encoder, which plain-text escaping shares.
 */
#include "platform/rtf/RtfWriter.h"

#include "platform/rtf/RtfReader.h"

#include "platform/variant/comCodepage.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>

namespace kivra::rtf {

namespace {

void appendChar(QByteArray& out, QChar c) {
    const char16_t u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
        out += '\\';
        out += static_cast<char>(u);
    } else if (u == '\t') {
        out += "\\tab ";
    } else if (u == QChar::LineSeparator) {
        out += "\\line ";
    } else if (u == QChar::ObjectReplacementCharacter) {
        // Pictures are not written.
    } else if (u >= 0x20 && u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x20) {
        // Other control characters have no place in the text.
    } else if (fitsWindows1252(QString(c))) {
        // The cast to unsigned char keeps bytes from 0x80 up positive, so U+00E9 gives \'e9 and
        // not a negative number.
        const QByteArray b = toWindows1252(QString(c));
        out += "\\'" + QByteArray::number(static_cast<unsigned char>(b.at(0)), 16).rightJustified(2, '0');
    } else {
        // Signed 16-bit, as RTF counts; "?" is the fallback readers without Unicode show.
        out +=
            "\\u" + QByteArray::number(u > 32767 ? static_cast<int>(u) - 65536 : static_cast<int>(u)) + '?';
    }
}

// Both walks of writeRtf call this, so the lookup in the font list finds the family the first walk
// stored.
QString familyOf(const QTextCharFormat& f, const QTextDocument* document) {
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) return families.first();
    return document->defaultFont().family();
}

// RTF counts sizes in half points: 10.5 pt gives 21. A default font sized in pixels reports no
// positive point size, and then 12 pt (24) is used.
int halfPointsOf(const QTextCharFormat& f, const QTextDocument* document) {
    double pt = f.fontPointSize();
    if (pt <= 0) pt = document->defaultFont().pointSizeF();
    if (pt <= 0) pt = 12;
    return static_cast<int>(std::lround(pt * 2));
}

} // namespace

QByteArray escapeRtfText(const QString& text) {
    QByteArray out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break: the LF is stepped over, so "a\r\nb" gives a single \par.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            out += "\\par ";
        } else {
            appendChar(out, c);
        }
    }
    return out;
}

QByteArray writeRtf(const QTextDocument* document) {
    // The default family takes index 0, which \deff0 in the header refers to.
    QStringList fonts{document->defaultFont().family()};
    QList<QColor> colours;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString family = familyOf(f, document);
            if (!fonts.contains(family)) fonts.append(family);
            // Runs without a brush of their own add no colour here and get no \cf later, which
            // leaves them in the reader's default colour.
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                if (!colours.contains(c)) colours.append(c);
            }
        }
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        // A ";" or brace in a family name would end the entry early.
        QString name = fonts.at(i);
        name.remove(QLatin1Char(';'));
        out += escapeRtfText(name) + ";}";
    }
    // The lone ";" is entry 0, the automatic colour, so the document's colours start at 1.
    out += "}\r\n{\\colortbl ;";
    for (const QColor& c : colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\r\n\\viewkind4\\uc1";

    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        // \pard clears the previous paragraph's settings, so a zero indent can simply be left out
        // below.
        out += "\\pard";
        const Qt::Alignment a = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else
            out += "\\ql";
        // At 15 twips per pixel, a margin of 40 pixels becomes \li600. A negative text indent
        // stays negative and gives a hanging first line.
        const long li = std::lround(bf.leftMargin() * twipsPerPixel);
        const long fi = std::lround(bf.textIndent() * twipsPerPixel);
        if (li != 0) out += "\\li" + QByteArray::number(static_cast<qlonglong>(li));
        if (fi != 0) out += "\\fi" + QByteArray::number(static_cast<qlonglong>(fi));
        // \pntext carries a ready-made bullet for readers that don't know \pn; the starred group
        // describes the bullet for those that do. A block in any kind of list is written this way.
        if (b.textList()) out += "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'b7}}";
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            // \plain drops the character formats of the run before, so only the ones switched on
            // need writing.
            out += "\\plain\\f" + QByteArray::number(fonts.indexOf(familyOf(f, document))) + "\\fs" +
                   QByteArray::number(halfPointsOf(f, document));
            if (f.fontWeight() >= QFont::DemiBold) out += "\\b";
            if (f.fontItalic()) out += "\\i";
            if (f.fontUnderline()) out += "\\ul";
            if (f.fontStrikeOut()) out += "\\strike";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                out += "\\cf" + QByteArray::number(colours.indexOf(f.foreground().color()) + 1);
            // This space ends the last control word. Without it a run starting with "12" after
            // \fs24 would read as \fs2412.
            out += ' ';
            const QString text = frag.text();
            for (QChar c : text)
                appendChar(out, c);
        }
        // \par separates paragraphs; one after the last would add an empty paragraph on reading.
        if (b.next().isValid()) out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

} // namespace kivra::rtf
