#include "common/comRegistry.h"
#include "database/comKartei.h"

#include <gtest/gtest.h>

using namespace kivra;

namespace {
QString entry(const QString& name) {
    return GetSetting(QStringLiteral("Kivra"), QStringLiteral("KarteiListe"), name);
}
void saveEntry(const QString& name, const QString& value) {
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("KarteiListe"), name, value);
}
} // namespace

TEST(KarteiSave, LeerKeepsColourAndPictureAndAnEmptyTextClearsThem) {
    saveEntry(QStringLiteral("01Hintergrundfarbe"), QStringLiteral("FF0000"));
    saveEntry(QStringLiteral("01Hintergrundbild"), QStringLiteral("[Kartei]/logo.jpg"));
    EXPECT_EQ(comKarteiSave(QStringLiteral("Standard"), QStringLiteral("/daten/a"), QStringLiteral("(leer)"),
                            QStringLiteral("(leer)"), QStringLiteral("01")),
              QStringLiteral("01"));
    EXPECT_EQ(entry(QStringLiteral("01Kartei")), QStringLiteral("Standard"));
    EXPECT_EQ(entry(QStringLiteral("01Ordner")), QStringLiteral("/daten/a"));
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundfarbe")), QStringLiteral("FF0000"));
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundbild")), QStringLiteral("[Kartei]/logo.jpg"));

    comKarteiSave(QStringLiteral("Standard"), QStringLiteral("/daten/b"), QString(), QStringLiteral("(leer)"),
                  QStringLiteral("01"));
    EXPECT_EQ(entry(QStringLiteral("01Ordner")), QStringLiteral("/daten/b"));
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundfarbe")), QString());
    EXPECT_EQ(entry(QStringLiteral("01Hintergrundbild")), QStringLiteral("[Kartei]/logo.jpg"));
}

TEST(KarteiSave, ANewEntryTakesTheFirstNumberWithoutNameOrFolder) {
    saveEntry(QStringLiteral("01Kartei"), QStringLiteral("Standard"));
    saveEntry(QStringLiteral("01Ordner"), QStringLiteral("/daten/a"));
    saveEntry(QStringLiteral("02Kartei"), QStringLiteral("nur Name"));
    EXPECT_EQ(comKarteiSave(QStringLiteral("Verein"), QStringLiteral("/daten/v"), QStringLiteral("00FF00"),
                            QString(), QStringLiteral("00")),
              QStringLiteral("02"));
    EXPECT_EQ(entry(QStringLiteral("02Kartei")), QStringLiteral("Verein"));
    EXPECT_EQ(entry(QStringLiteral("02Hintergrundfarbe")), QStringLiteral("00FF00"));
    EXPECT_EQ(comKarteiSave(QStringLiteral("Dritte"), QStringLiteral("/daten/d"), QString(), QString(),
                            QStringLiteral("00")),
              QStringLiteral("03"));
}
