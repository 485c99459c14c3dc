#pragma once

#include "platform/dao/DaoTypes.h"
#include "platform/variant/Variant.h"
#include "support/LogCapture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace kivra::test {

// The kivinit.def the build wrote, copied into the test's program folder.
QString deliveredDefinition();
// A definition file written from source text into the program folder.
QString writeDefinition(const QString& sourceText, const QString& fileName = QStringLiteral("test.def"));
// The delivered source text of the definition.
QString deliveredSourceText();

// The lines of the open progress log window; empty when none is open.
QStringList progressLines();
// Ends and closes the progress log window, so the next start opens a fresh one.
void closeProgressLog();

// Each test starts and ends without a progress log window.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { closeProgressLog(); }
    void TearDown() override { closeProgressLog(); }
};

// Opens a database file of a test outside the program's handles.
dao::DatabasePtr openTestDatabase(const QString& path, bool readOnly = false);
// The rows of a statement, each row its values as texts joined by "|" (Null as "<Null>").
QStringList rowsOf(const dao::DatabasePtr& db, const QString& sql);
QStringList tableNames(const dao::DatabasePtr& db);

// A file's bytes, for checking that a file was left unchanged.
QByteArray fileBytes(const QString& path);
// Names of the files in a folder matching a wildcard.
QStringList filesIn(const QString& folder, const QString& pattern);

} // namespace kivra::test
