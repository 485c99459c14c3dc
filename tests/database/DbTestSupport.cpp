/*
 * Lets database tests write definition files, open databases and read contents, file names and
 * progress output back as plain strings that compare easily. Definition files go into the program
 * folder, and the functions writing them return the path for the code that consumes it. A handle
 * from openTestDatabase is what rowsOf and tableNames work on. The two progress helpers share the
 * window that comProgressLoggerWindow returns and do nothing when there is none.
 */
#include "DbTestSupport.h"

#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "database/comDefinitionSource.h"
#include "database/comDefinitionWriter.h"
#include "database/comPrimaryKey.h"
#include "persons/prgUserExits.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comProgressLoggerForm.h"
#include "shell_ui/comSelectDialogs.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace kivra::test {

namespace {
// The hooks the frame fills that the database's routines reach: new keys for copied records, the
// folder dialog and the product's answer to a changed option.
const BeforeApplication databaseHooks([] {
    Hooks& h = hooks();
    h.storeNewRecord = comPrimaryKeyUpdateAndGenerate;
    h.selectDirectory = [](const QString& startFolder, const QString& caption, const QString& newSubfolder) {
        return comSelectDirectory(startFolder, caption, newSubfolder);
    };
    h.optionChanged = userExitOptionChanged;
});
} // namespace

QString deliveredDefinition() {
    const QString target = programFolder() + QStringLiteral("/kivinit.def");
    // QFile::copy refuses to overwrite, so a copy left from an earlier call has to go first.
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(QStringLiteral(KIVRA_PROGRAM_DIR "/kivinit.def"), target));
    return target;
}

QString deliveredSourceText() {
    return QString::fromUtf8(
        readFileBytes(QStringLiteral(KIVRA_SOURCE_DIR "/resources/definition/kivinit.txt")));
}

QString writeDefinition(const QString& sourceText, const QString& fileName) {
    QStringList errors;
    const DefinitionSource source = parseDefinitionSource(sourceText, fileName, errors);
    // Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The path is therefore returned even after an error, and the calling test runs on.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const QString path = programFolder() + QLatin1Char('/') + fileName;
    QString error;
    EXPECT_TRUE(writeDefinitionFile(source, path, &error)) << error.toStdString();
    return path;
}

QStringList progressLines() {
    QStringList lines;
    if (comProgressLoggerForm* form = comProgressLoggerWindow())
        for (int i = 0; i < form->lineCount(); ++i)
            lines << form->line(i);
    return lines;
}

void closeProgressLog() {
    if (comProgressLoggerForm* form = comProgressLoggerWindow()) {
        form->doStop();
        form->close();
    }
}

dao::DatabasePtr openTestDatabase(const QString& path, bool readOnly) {
    return dao::jetWorkspace.OpenDatabase(path, false, readOnly);
}

QStringList rowsOf(const dao::DatabasePtr& db, const QString& sql) {
    QStringList rows;
    dao::RecordsetPtr rs = db->OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbReadOnly);
    for (; !rs->isEOF(); rs->MoveNext()) {
        QStringList values;
        for (int i = 0; i < rs->FieldCount(); ++i) {
            const Variant v = rs->Fields(i).Value();
            // Null gets its own marker because an empty text also joins as nothing: "3|9|" ends in
            // an empty text, "3|9|<Null>" in Null.
            values << (v.isNull() ? QStringLiteral("<Null>") : v.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    rs->Close();
    return rows;
}

QStringList tableNames(const dao::DatabasePtr& db) {
    QStringList names;
    for (const dao::TableDef& t : db->TableDefs())
        names << t.Name();
    return names;
}

QByteArray fileBytes(const QString& path) {
    return readFileBytes(path);
}

QStringList filesIn(const QString& folder, const QString& pattern) {
    // The names come back sorted and without the folder, so callers put the folder in front before
    // opening a file.
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace kivra::test
