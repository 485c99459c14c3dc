#include "common/comLogFile.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kivra;

namespace {
const QString kApp = QStringLiteral("Kivra");
QString iniText() {
    return QString::fromUtf8(test::readFileBytes(test::configFolder() + "/Quandor/Kivra.ini"));
}
} // namespace

TEST(Registry, StoresTextValuesInTheUsersIniFile) {
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "fehlt"), "fehlt");
    SaveSetting(kApp, "Global", "DBPath", "/home/a/Daten");
    EXPECT_EQ(GetSetting(kApp, "Global", "DBPath", "fehlt"), "/home/a/Daten");
    EXPECT_EQ(settingsFilePath(kApp), test::configFolder() + "/Quandor/Kivra.ini");
    EXPECT_TRUE(iniText().contains("DBPath=/home/a/Daten"));
}
