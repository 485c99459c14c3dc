/*
 * Checks the conversion between Windows-1252 bytes and Unicode text in both directions: first a
 * round trip over all 256 byte values, then characters the code page lacks, which become numeric
 * HTML references or a reported failure, as the caller chooses.
 */
#include "platform/variant/comCodepage.h"

#include <gtest/gtest.h>

using namespace kivra;

TEST(Codepage, RoundTripsTheWholeCodePage) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = fromWindows1252(all);
    // Byte 0x80 must become the euro sign U+20AC, which a plain Latin-1 decoding would miss; 0xE4
    // has the same number in both.
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0xE4), QChar(0xE4));
    bool ok = false;
    EXPECT_EQ(toWindows1252(text, Unmappable::Fail, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Codepage, CharactersOutsideAreReferencedOrReported) {
    const QString text = QStringLiteral("Müller \u05D0 \u0141ódź");
    EXPECT_EQ(toWindows1252(text, Unmappable::HtmlReference), QByteArray("M\xFCller &#1488; &#321;\xF3"
                                                                         "d&#378;"));
    bool ok = true;
    toWindows1252(text, Unmappable::Fail, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(fitsWindows1252(text));
    EXPECT_TRUE(fitsWindows1252(QStringLiteral("Größe 5 €")));
    // A character beyond 16 bits is one reference, one replacement.
    const QString beyond = QStringLiteral("a\U0001F600ö");
    EXPECT_EQ(toWindows1252(beyond, Unmappable::HtmlReference), QByteArray("a&#128512;\xF6"));
    EXPECT_EQ(toWindows1252(beyond, Unmappable::Fail, &ok), QByteArray("a?\xF6"));
}
