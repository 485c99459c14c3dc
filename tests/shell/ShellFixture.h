#pragma once

#include "common/comDatabaseHandles.h"
#include "common/comRegistry.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QSettings>
#include <gtest/gtest.h>

namespace kivra::test {

// A data folder with a small database holding the tables the shell reads (print lists,
// options), open in both handles; closed again at the end of the test.
class ShellFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Print lists: (key, name, category) rows added to DRUCKLISTEN.
    void addPrintList(int key, const QString& name, const QString& category);
    void removePrintLists();
    QString setting(const QString& section, const QString& key) {
        return GetSetting(QStringLiteral("Kivra"), section, key);
    }
    void save(const QString& section, const QString& key, const QString& value) {
        SaveSetting(QStringLiteral("Kivra"), section, key, value);
    }
    // Whether a value is stored at all (GetSetting cannot tell a blank value from none).
    bool stored(const QString& section, const QString& key);

    QString dbPath;
};

} // namespace kivra::test
