#pragma once

#include "common/comRegistry.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QCloseEvent>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace kivra {
class kivMain;
}

namespace kivra::test {

// The running program as the start leaves it: a data folder whose database has the delivered
// schema, open in both handles, and the main window loaded and shown, without a start window.
class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A database of the delivered schema at the path (its folder made when missing).
    static void writeDatabase(const QString& path);
    // Triggers a menu item of the main window by name (and index for an array item).
    void click(const QString& item, int index = -1);

    static QString setting(const QString& section, const QString& key) {
        return GetSetting(QStringLiteral("Kivra"), section, key);
    }
    static void save(const QString& section, const QString& key, const QString& value) {
        SaveSetting(QStringLiteral("Kivra"), section, key, value);
    }

    kivMain* main = nullptr;
};

// A child window, loaded while it lives, that may refuse to close.
class TestChild : public QWidget {
    Q_OBJECT
public:
    explicit TestChild(const QString& name, bool refuse = false);
    bool refuse;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace kivra::test
