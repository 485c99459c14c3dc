#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"
#include "support/FuzzSupport.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextList>

using namespace kivra::rtf;

namespace {

// The document as text: one line per paragraph (alignment, indents, bullet) and one per run, with
// the font a run shows (the document's own when it names none). Neighbouring pieces that show
// alike are one run, however the document happens to keep them.
QString dump(const QTextDocument& doc) {
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        out += QStringLiteral("P a%1 li%2 fi%3%4\n")
                   .arg(int(bf.alignment() & Qt::AlignHorizontal_Mask))
                   .arg(qRound(bf.leftMargin() * twipsPerPixel))
                   .arg(qRound(bf.textIndent() * twipsPerPixel))
                   .arg(b.textList() ? QStringLiteral(" bullet") : QString());
        QString text;
        QString shown;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString look =
                QStringLiteral("%1 %2%3%4%5%6%7")
                    .arg(f.fontFamilies().toStringList().value(0, doc.defaultFont().family()))
                    .arg(f.fontPointSize())
                    .arg(f.fontWeight() >= QFont::DemiBold ? QStringLiteral(" b") : QString())
                    .arg(f.fontItalic() ? QStringLiteral(" i") : QString())
                    .arg(f.fontUnderline() ? QStringLiteral(" ul") : QString())
                    .arg(f.fontStrikeOut() ? QStringLiteral(" strike") : QString())
                    .arg(f.hasProperty(QTextFormat::ForegroundBrush)
                             ? QStringLiteral(" ") + f.foreground().color().name()
                             : QString());
            if (look != shown && !text.isEmpty()) {
                out += QStringLiteral("  [%1] %2\n").arg(text, shown);
                text.clear();
            }
            text += it.fragment().text();
            shown = look;
        }
        if (!text.isEmpty()) out += QStringLiteral("  [%1] %2\n").arg(text, shown);
    }
    return out;
}

QString read(const QByteArray& rtf) {
    QTextDocument doc;
    EXPECT_TRUE(readRtf(rtf, &doc));
    return dump(doc);
}

QString plain(const QByteArray& rtf) {
    QTextDocument doc;
    EXPECT_TRUE(readRtf(rtf, &doc));
    return doc.toPlainText();
}

const QByteArray head =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
    "{\\f1\\froman Times New Roman;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128"
    "\\blue0;}\\viewkind4\\uc1\\pard ";

} // namespace

// Every feature the editor uses comes back unchanged through read, write, read, and the first
// reading already shows it.
TEST(Rtf, RoundTripOfEachFeature) {
    struct Case {
        const char* body;
        const char* expected; // a piece of the dump of the first reading
    };
    const Case cases[] = {
        {"\\f1\\fs20 Times\\f0\\fs32 Arial}", "[Times] Times New Roman 10"},
        {"plain \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  \\strike gone\\strike0}",
         "[bold] Arial 12 b"},
        {"\\i italic\\i0}", "[italic] Arial 12 i\n"},
        {"\\ul under\\ulnone  x}", "[under] Arial 12 ul\n"},
        {"\\strike gone}", "[gone] Arial 12 strike\n"},
        {"\\cf1 red\\cf2 green\\cf0 auto}", "[red] Arial 12 #ff0000"},
        {"\\qc centre\\par\\pard\\qr right\\par\\pard\\qj block\\par\\pard\\ql left}",
         "P a4 li0 fi0\n  [centre]"},
        {"\\li720\\fi-360 indented\\par\\pard next}", "P a1 li720 fi-360\n"},
        {"{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-200\\li200 one\\par"
         "{\\pntext\\f1\\'b7\\tab}two\\par\\pard three}",
         "P a1 li200 fi-200 bullet\n  [one]"},
        {"a\\line b\\tab c}", "[a\u2028b\tc]"},
        {"\\'e4\\'f6\\'fc\\'df \\'80 \\u937? \\u-3647?}", "[äöüß € Ω \uF1C1]"},
        {"\\{braces\\} and \\\\backslash}", "[{braces} and \\backslash]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        QTextDocument first;
        ASSERT_TRUE(readRtf(head + c.body, &first));
        const QString once = dump(first);
        EXPECT_TRUE(once.contains(QString::fromUtf8(c.expected))) << once.toStdString();
        EXPECT_EQ(read(writeRtf(&first)), once);
    }
}

// What the reader takes from a font table or the text is what the writer writes back: names
// with control characters or outside the code page, and U+FFFC, which is no picture.
TEST(Rtf, FontNamesAndOddCharactersRoundTrip) {
    const struct {
        const char* rtf;
        const char* expected;
    } cases[] = {
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Ari\x01\x7f"
         "al;}}\\f0 x}",
         "[x] Ari\x7f"
         "al 12"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 \\u1052?\\u1057? Sans;}}\\f0 x}", "[x] МС Sans 12"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\uc2 \\u20320??x;}}\\f0 y}", "[y] 你x 12"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 a\\u-4?b}", "[ab] Arial 12"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Ari\\u-4?al;}}\\f0 z}", "[z] Arial 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        QTextDocument first;
        ASSERT_TRUE(readRtf(QByteArray(c.rtf), &first));
        const QString once = dump(first);
        EXPECT_TRUE(once.contains(QString::fromUtf8(c.expected))) << once.toStdString();
        EXPECT_EQ(read(writeRtf(&first)), once);
    }
}

TEST(Rtf, ReadsTextAsWritersWriteIt) {
    struct Case {
        QByteArray rtf;
        QString text;
    };
    const Case cases[] = {
        // \uc counts the fallback characters, a \'xx being one of them.
        {head + "x\\uc2\\u8364\\'80\\'80y}", QStringLiteral("x€y")},
        {head + "a\\u228?b\\u228 ?c}", QStringLiteral("aäbäc")},
        // Unknown starred destinations, pictures, objects and fields' instructions are skipped.
        {head + "a{\\*\\unknown secret}b{\\pict\\pngblip 89504e47}c{\\object{\\objdata 01}{\\result x}}d}",
         QStringLiteral("abcd")},
        {head + "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt shown}}}", QStringLiteral("shown")},
        {head + "one\\par two\\\r\nthree}", QStringLiteral("one\ntwo\nthree")},
        // Source line breaks are not text; text after the document's group is not read.
        {head + "a\r\nb} trailing", QStringLiteral("ab")},
        {"{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote}",
         QString::fromUtf8("\u2014\u2013\u2018\u2019\u201C\u201D")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf.constData());
        EXPECT_EQ(plain(c.rtf), c.text);
    }
}

// Input from outside: nothing makes the reading recurse, run away or read past the end.
TEST(Rtf, HostileInputIsReadSafely) {
    QByteArray deep = head + "before";
    deep += QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + "after}";
    EXPECT_EQ(plain(deep), QStringLiteral("beforeafter"));

    const QByteArray truncated[] = {
        head + "a\\",   head + "a\\'", head + "a\\'4", head + "a\\u", head + "a\\fs99999999999999999999 b",
        head + "}}}}x", "{\\rtf"};
    for (const QByteArray& t : truncated) {
        QTextDocument doc;
        EXPECT_TRUE(readRtf(t, &doc)) << t.constData();
    }

    QTextDocument doc;
    QString error;
    EXPECT_FALSE(readRtf("plain text", &doc, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(doc.isEmpty());
}

TEST(Rtf, EscapesValuesForTheSource) {
    struct Case {
        QString value;
        QByteArray escaped;
    };
    const Case cases[] = {
        {QStringLiteral("a\\b"), "a\\\\b"},
        {QStringLiteral("{x}"), "\\{x\\}"},
        {QStringLiteral("Bär €"), "B\\'e4r \\'80"},
        {QStringLiteral("Ω"), "\\u937?"},
        {QStringLiteral("1\r\n2\n3\r4"), "1\\par 2\\par 3\\par 4"},
        {QStringLiteral("a\tb"), "a\\tab b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escapeRtfText(c.value), c.escaped) << c.value.toStdString();

    const QString value = QStringLiteral("C:\\Pfad {x} Bär\r\nZeile Ω");
    EXPECT_EQ(plain(head + escapeRtfText(value) + "}"), QStringLiteral("C:\\Pfad {x} Bär\nZeile Ω"));
}

TEST(Rtf, WriterKeepsFontNamesAndUnmappedCharacters) {
    QTextDocument doc;
    ASSERT_TRUE(readRtf(head + "\\f1 x}", &doc));
    const QByteArray rtf = writeRtf(&doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
    EXPECT_TRUE(rtf.contains("Times New Roman;"));
    for (char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

// Mutated documents: every one is read within the bound, and what the writer makes of it reads
// back to the same document.
TEST(Rtf, MutatedDocumentsReadAndRoundTrip) {
    using namespace std::chrono_literals;
    const QStringList corpus = {
        QString::fromLatin1(head + "Herr <Name>, \\b fett\\b0 und {\\i kursiv}\\par\\qc Mitte\\par}"),
        QString::fromLatin1(
            head + "{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}\\li200\\fi-200 eins\\par}"),
        QString::fromLatin1(head + "\\cf1 rot\\cf0 {\\pict\\pngblip 0011}\\u8364?\\'e4\\line x\\tab y}"),
    };
    const QStringList words = {"{",      "}",          "\\",        "\\par ",     "\\u-1?", "\\'",
                               "\\uc9 ", "{\\*",       "\\fonttbl", "\\colortbl", "\\f99 ", "\\fs-4 ",
                               "\\cf7 ", "\\pnlvlblt", ";",         "\\pn"};
    kivra::test::Mutator mutate(40711, corpus, words);
    kivra::test::Watchdog watchdog(2s);
    for (int n = 0; n < 1500; ++n) {
        const QString input = mutate.next();
        watchdog.run(input, [&] {
            QTextDocument first;
            if (!readRtf(input.toLatin1(), &first)) return;
            const QString once = dump(first);
            QTextDocument second;
            ASSERT_TRUE(readRtf(writeRtf(&first), &second));
            EXPECT_EQ(dump(second), once) << input.toStdString();
        });
    }
}

// What the user types in the editor after Enter at the end of a loaded file has the font of the
// text before it, on screen and when written again.
TEST(Rtf, ALineTypedAfterTheEndKeepsTheFontOfTheTextBefore) {
    const QByteArray cases[] = {
        head + "\\f0\\fs24 Hallo}",                            // the last paragraph without \par
        head + "\\f0\\fs24 Hallo\\par\n}",                     // ending with \par
        head + "\\f1\\fs20 Erste\\par\\f0\\fs24 Zweite\\par}", // the font of the last paragraph
        head + "{\\f0\\fs24 Hallo}\\par}",                     // the font set inside a group
    };
    for (const QByteArray& rtf : cases) {
        SCOPED_TRACE(rtf.mid(head.size()).constData());
        QTextEdit editor;
        editor.show();
        ASSERT_TRUE(readRtf(rtf, editor.document()));
        editor.setFocus();
        editor.moveCursor(QTextCursor::End);
        // The font of the text before the end.
        QTextCursor before(editor.document());
        before.movePosition(QTextCursor::End);
        before.movePosition(QTextCursor::PreviousCharacter);
        while (!before.atStart() && before.block().length() <= 1)
            before.movePosition(QTextCursor::PreviousCharacter);
        const QTextCharFormat expected = before.charFormat();
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, QStringLiteral("neu"));
        QTextCursor typed(editor.document());
        typed.movePosition(QTextCursor::End);
        // As shown: what the typed text's format leaves open, the document's own font gives.
        const QFont got = typed.charFormat().font().resolve(editor.document()->defaultFont());
        EXPECT_EQ(got.family(), expected.fontFamilies().toStringList().value(0));
        EXPECT_EQ(got.pointSizeF(), expected.fontPointSize());
        const QByteArray written = writeRtf(editor.document());
        const qsizetype at = written.lastIndexOf("neu");
        ASSERT_GE(at, 0);
        QTextDocument again;
        ASSERT_TRUE(readRtf(written, &again));
        QTextCursor reread(&again);
        reread.movePosition(QTextCursor::End);
        EXPECT_EQ(reread.charFormat().fontPointSize(), expected.fontPointSize()) << written.constData();
    }
}
