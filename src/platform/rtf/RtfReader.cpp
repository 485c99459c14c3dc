#include "platform/rtf/RtfReader.h"

#include "platform/variant/comCodepage.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>

namespace kivra::rtf {

namespace {

enum class Dest { Text, Skip, FontTable, ColorTable, Bullet };

// What a group carries: its destination and the character formatting in effect inside it.
struct Group {
    Dest dest = Dest::Text;
    int font = -1; // -1: the document's default font (\deff)
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int colour = 0;
    int unicodeSkip = 1;
};

// Paragraph formatting lives outside the groups, as writers put \pard anywhere.
struct Paragraph {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int firstTwips = 0;
    bool bullet = false;
};

// Destinations whose content is not text of the document: skipped whole, never interpreted.
const QSet<QByteArray>& skippedDestinations() {
    static const QSet<QByteArray> names = {
        "pntext",     "pict",         "object",   "objdata",    "stylesheet", "info",
        "header",     "headerl",      "headerr",  "headerf",    "footer",     "footerl",
        "footerr",    "footerf",      "footnote", "annotation", "listtable",  "listoverridetable",
        "revtbl",     "rsidtbl",      "xmlnstbl", "generator",  "themedata",  "colorschememapping",
        "datastore",  "latentstyles", "fldinst",  "shp",        "shpinst",    "shppict",
        "nonshppict", "filetbl",      "template", "docvar",     "userprops",  "bkmkstart",
        "bkmkend",    "mmathPr",      "pgdsctbl", "atnid",      "atnauthor",  "comment",
        "private",    "falt",         "panose",   "blipuid",    "result"};
    return names;
}

class Reader {
public:
    Reader(const QByteArray& rtf, QTextDocument* document)
        : m_in(rtf), m_document(document), m_cursor(document) {}

    void run();

private:
    Group& top() { return m_stack.last(); }
    void openGroup();
    void closeGroup();
    void controlWord(const QByteArray& word, bool hasParam, int param);
    void controlSymbol(char symbol);
    void text(QChar c);
    void flushText();
    void endParagraph(bool insertBlock);
    QTextCharFormat charFormat() const;

    const QByteArray& m_in;
    int m_pos = 0;
    QTextDocument* m_document;
    QTextCursor m_cursor;
    QList<Group> m_stack;
    bool m_ended = false;
    int m_overflow = 0;        // groups opened beyond maxGroupDepth, read as if not there
    bool m_groupStart = false; // the next control word is the first of its group
    bool m_starred = false;    // the group began with \*: unknown content is skipped
    int m_pendingSkip = 0;     // fallback characters of \uN still to skip
    Paragraph m_paragraph;
    QString m_buffer;
    QHash<int, QString> m_fonts;
    int m_defaultFont = 0;
    int m_fontIndex = -1;
    QString m_fontName;
    QList<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourSeen = false;
    QTextList* m_list = nullptr;
};

QTextCharFormat Reader::charFormat() const {
    const Group& g = m_stack.last();
    QTextCharFormat f;
    const int font = g.font >= 0 ? g.font : m_defaultFont;
    // An entry without a name leaves the run in the document's own font.
    if (!m_fonts.value(font).isEmpty()) f.setFontFamilies(QStringList{m_fonts.value(font)});
    f.setFontPointSize(g.halfPoints / 2.0);
    f.setFontWeight(g.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(g.italic);
    f.setFontUnderline(g.underline);
    f.setFontStrikeOut(g.strike);
    if (g.colour > 0 && g.colour < m_colours.size() && m_colours.at(g.colour).isValid())
        f.setForeground(m_colours.at(g.colour));
    return f;
}

void Reader::flushText() {
    if (m_buffer.isEmpty()) return;
    m_cursor.insertText(m_buffer, charFormat());
    m_buffer.clear();
}

void Reader::text(QChar c) {
    if (m_overflow > 0) return;
    if (m_pendingSkip > 0) {
        --m_pendingSkip;
        return;
    }
    switch (top().dest) {
    case Dest::Text:
        // Control characters other than the tab are no text of a document; U+FFFC stands for an
        // embedded object, which a text character cannot bring along.
        if ((c.unicode() >= 0x20 || c == QLatin1Char('\t')) && c != QChar::ObjectReplacementCharacter)
            m_buffer.append(c);
        break;
    case Dest::FontTable:
        if (c == QLatin1Char(';')) {
            if (m_fontIndex >= 0) m_fonts.insert(m_fontIndex, m_fontName.trimmed());
            m_fontName.clear();
        } else if (c.unicode() >= 0x20 && c != QChar::ObjectReplacementCharacter) {
            // A control character is no part of a name, nor the stand-in of an embedded object:
            // a writer could not write either back.
            m_fontName.append(c);
        }
        break;
    case Dest::ColorTable:
        if (c == QLatin1Char(';')) {
            m_colours.append(m_colourSeen ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colourSeen = false;
        }
        break;
    default:
        break;
    }
}

void Reader::endParagraph(bool insertBlock) {
    flushText();
    QTextBlockFormat bf;
    bf.setAlignment(m_paragraph.alignment);
    bf.setLeftMargin(m_paragraph.leftTwips / twipsPerPixel);
    bf.setTextIndent(m_paragraph.firstTwips / twipsPerPixel);
    m_cursor.setBlockFormat(bf);
    // The paragraph's own character format, which the editor gives what is typed into it while
    // it is empty.
    m_cursor.setBlockCharFormat(charFormat());
    if (m_paragraph.bullet) {
        if (m_list) {
            m_list->add(m_cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            m_list = m_cursor.createList(lf);
        }
    } else {
        m_list = nullptr;
    }
    if (insertBlock) {
        // The new paragraph starts plain; the formats come with its own \par.
        m_cursor.insertBlock(QTextBlockFormat(), charFormat());
    }
}

void Reader::openGroup() {
    flushText();
    if (m_overflow > 0 || m_stack.size() >= maxGroupDepth) {
        ++m_overflow;
        return;
    }
    Group g = m_stack.isEmpty() ? Group() : m_stack.last();
    if (g.dest == Dest::Bullet) g.dest = Dest::Skip;
    m_stack.append(g);
    m_groupStart = true;
    m_starred = false;
    m_pendingSkip = 0;
}

void Reader::closeGroup() {
    flushText();
    m_pendingSkip = 0;
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_stack.size() > 1) {
        // A font entry may end without its ";".
        if (top().dest == Dest::FontTable && m_fontIndex >= 0 && !m_fontName.trimmed().isEmpty()) {
            m_fonts.insert(m_fontIndex, m_fontName.trimmed());
            m_fontName.clear();
        }
        m_stack.removeLast();
        m_ended = m_stack.size() == 1; // the document's own group has ended
    }
}

void Reader::controlSymbol(char symbol) {
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        text(QLatin1Char(symbol));
        break;
    case '~':
        text(QChar(0x00A0));
        break;
    case '_':
        text(QChar(0x2011));
        break;
    case '*':
        if (m_groupStart) m_starred = true;
        return; // \* keeps the group's start for the word after it
    case '\n':
    case '\r':
        if (m_overflow == 0 && top().dest == Dest::Text) endParagraph(true);
        break;
    default:
        break; // \- (optional hyphen) and unknown symbols show nothing
    }
    m_groupStart = false;
}

void Reader::controlWord(const QByteArray& word, bool hasParam, int param) {
    if (m_overflow > 0) return;
    const bool first = m_groupStart;
    const bool starred = m_starred;
    m_groupStart = false;
    m_starred = false;
    if (m_pendingSkip > 0) {
        --m_pendingSkip;
        return;
    }
    Group& g = top();
    if (first) {
        if (word == "fonttbl") {
            g.dest = Dest::FontTable;
            return;
        }
        if (word == "colortbl") {
            g.dest = Dest::ColorTable;
            m_colours.clear();
            return;
        }
        if (word == "pn") {
            g.dest = Dest::Bullet;
            return;
        }
        if (skippedDestinations().contains(word) || starred) {
            g.dest = Dest::Skip;
            return;
        }
    }
    if (g.dest == Dest::Skip) return;
    if (g.dest == Dest::Bullet) {
        if (word == "pnlvlblt") m_paragraph.bullet = true;
        return;
    }
    if (g.dest == Dest::FontTable) {
        if (word == "f") {
            m_fontIndex = param;
        } else if (word == "u" && hasParam) {
            // A name outside the code page, as writers write it: the character, then its fallback.
            text(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param)));
            m_pendingSkip = g.unicodeSkip;
        } else if (word == "uc") {
            g.unicodeSkip = std::clamp(param, 0, 10);
        }
        return;
    }
    if (g.dest == Dest::ColorTable) {
        const int v = std::clamp(param, 0, 255);
        if (word == "red")
            m_red = v, m_colourSeen = true;
        else if (word == "green")
            m_green = v, m_colourSeen = true;
        else if (word == "blue")
            m_blue = v, m_colourSeen = true;
        return;
    }

    const bool on = !hasParam || param != 0;
    auto charChange = [&](auto apply) {
        flushText();
        apply();
    };
    if (word == "par" || word == "row") {
        endParagraph(true);
    } else if (word == "line") {
        text(QChar::LineSeparator);
    } else if (word == "tab" || word == "cell") {
        text(QLatin1Char('\t'));
    } else if (word == "u" && hasParam) {
        text(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param)));
        m_pendingSkip = g.unicodeSkip;
    } else if (word == "uc") {
        g.unicodeSkip = std::clamp(param, 0, 10);
    } else if (word == "deff") {
        m_defaultFont = param;
    } else if (word == "f") {
        charChange([&] { g.font = param; });
    } else if (word == "fs") {
        charChange([&] { g.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24; });
    } else if (word == "b") {
        charChange([&] { g.bold = on; });
    } else if (word == "i") {
        charChange([&] { g.italic = on; });
    } else if (word == "ul") {
        charChange([&] { g.underline = on; });
    } else if (word == "ulnone") {
        charChange([&] { g.underline = false; });
    } else if (word == "strike") {
        charChange([&] { g.strike = on; });
    } else if (word == "cf") {
        charChange([&] { g.colour = param; });
    } else if (word == "plain") {
        charChange([&] {
            g.font = -1;
            g.halfPoints = 24;
            g.bold = g.italic = g.underline = g.strike = false;
            g.colour = 0;
        });
    } else if (word == "pard") {
        m_paragraph = Paragraph();
    } else if (word == "ql") {
        m_paragraph.alignment = Qt::AlignLeft;
    } else if (word == "qc") {
        m_paragraph.alignment = Qt::AlignHCenter;
    } else if (word == "qr") {
        m_paragraph.alignment = Qt::AlignRight;
    } else if (word == "qj") {
        m_paragraph.alignment = Qt::AlignJustify;
    } else if (word == "li") {
        m_paragraph.leftTwips = param;
    } else if (word == "fi") {
        m_paragraph.firstTwips = param;
    } else if (word == "emdash") {
        text(QChar(0x2014));
    } else if (word == "endash") {
        text(QChar(0x2013));
    } else if (word == "bullet") {
        text(QChar(0x2022));
    } else if (word == "lquote") {
        text(QChar(0x2018));
    } else if (word == "rquote") {
        text(QChar(0x2019));
    } else if (word == "ldblquote") {
        text(QChar(0x201C));
    } else if (word == "rdblquote") {
        text(QChar(0x201D));
    }
}

void Reader::run() {
    m_stack.append(Group()); // the state outside every group
    const int n = m_in.size();
    while (m_pos < n) {
        const char c = m_in.at(m_pos++);
        if (c == '{') {
            openGroup();
        } else if (c == '}') {
            closeGroup();
            if (m_ended) break;
        } else if (c == '\\') {
            if (m_pos >= n) break;
            const char d = m_in.at(m_pos);
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const int start = m_pos;
                while (m_pos < n && m_pos - start < 32 &&
                       ((m_in.at(m_pos) >= 'a' && m_in.at(m_pos) <= 'z') ||
                        (m_in.at(m_pos) >= 'A' && m_in.at(m_pos) <= 'Z')))
                    ++m_pos;
                const QByteArray word = m_in.mid(start, m_pos - start);
                bool negative = false;
                if (m_pos < n && m_in.at(m_pos) == '-') {
                    negative = true;
                    ++m_pos;
                }
                qint64 value = 0;
                int digits = 0;
                while (m_pos < n && m_in.at(m_pos) >= '0' && m_in.at(m_pos) <= '9') {
                    if (digits < 10) value = value * 10 + (m_in.at(m_pos) - '0');
                    ++digits;
                    ++m_pos;
                }
                if (m_pos < n && m_in.at(m_pos) == ' ') ++m_pos;
                value = std::clamp<qint64>(negative ? -value : value, -2147483647, 2147483647);
                controlWord(word, digits > 0, static_cast<int>(value));
            } else if (d == '\'') {
                ++m_pos;
                const QByteArray hex = m_in.mid(m_pos, 2);
                m_pos += static_cast<int>(hex.size());
                bool ok = false;
                const int byte = hex.toInt(&ok, 16);
                m_groupStart = false;
                if (ok) text(fromWindows1252(QByteArray(1, static_cast<char>(byte))).at(0));
            } else {
                ++m_pos;
                controlSymbol(d);
            }
        } else if (c == '\r' || c == '\n' || c == '\0') {
            // Line breaks of the source are not text.
        } else {
            m_groupStart = false;
            if (static_cast<unsigned char>(c) < 0x80)
                text(QLatin1Char(c));
            else
                text(fromWindows1252(QByteArray(1, c)).at(0));
        }
    }
    endParagraph(false);
}

// A paragraph the editor begins plain (Enter after an empty line starts one without the format
// of the text before it) shows and is written in the document's own font: that is the font the
// file ends in, not the editor's, so that a line typed at the end looks like the text above it.
void keepTheEndsFontForNewText(QTextDocument* document) {
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    const QTextCharFormat format = end.charFormat();
    QFont font = document->defaultFont();
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty()) font.setFamilies(families);
    if (format.fontPointSize() > 0) font.setPointSizeF(format.fontPointSize());
    document->setDefaultFont(font);
}

} // namespace

bool readRtf(const QByteArray& rtf, QTextDocument* document, QString* error) {
    if (!document) return false;
    document->clear();
    if (!rtf.trimmed().startsWith("{\\rtf")) {
        if (error) *error = QStringLiteral("Die Datei ist keine RTF-Datei.");
        return false;
    }
    Reader reader(rtf, document);
    reader.run();
    keepTheEndsFontForNewText(document);
    return true;
}

} // namespace kivra::rtf
