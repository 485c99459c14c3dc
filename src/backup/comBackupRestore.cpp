#include "backup/comBackup.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/variant/comCodepage.h"
#include "shell/comSelectDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QWidget>

#include <cstdio>

namespace kivra {

namespace {

const QString kDatabaseName = QStringLiteral("kivra.mdb");

bool lineKey(const QString& line, const char* key, QString& value) {
    const QLatin1String k(key);
    if (!line.startsWith(k)) return false;
    value = line.mid(k.size()).trimmed();
    return true;
}

QString inFolder(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The absolute, cleaned form of a folder or file, for telling whether two name the same.
QString plainPath(const QString& path) {
    QString local;
    if (!localPath(path, local)) return QString();
    return QDir::cleanPath(QFileInfo(local).absoluteFilePath());
}

// A file name of a copy step names one file of its folders: no folder part, nothing leading up.
bool isPlainFileName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// A journal beside a database belongs to the database it was written for: restored next to
// another one it would be played into that one.
bool isJournalName(const QString& name) {
    return name.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive);
}

// True when the file opens as a database of ours and passes the quick check; id gets its
// identity ("" when it has none).
bool checkDatabase(const QString& path, QString& id) {
    id.clear();
    try {
        dao::Workspace workspace;
        const dao::DatabasePtr db = workspace.OpenDatabase(path, false, true);
        const dao::RecordsetPtr rs =
            db->OpenRecordset(QStringLiteral("PRAGMA quick_check"), dao::dbOpenSnapshot, dao::dbReadOnly);
        const bool ok =
            !rs->isEOF() && rs->value(QStringLiteral("quick_check")).toString() == QLatin1String("ok");
        rs->Close();
        if (ok) {
            try {
                id = DLookUp(QStringLiteral("VALUE"),
                             QStringLiteral("SELECT [VALUE] FROM OPTIONEN WHERE [TAG]='UniqueDatabaseID'"),
                             db, QString())
                         .toString()
                         .trimmed();
            } catch (...) {
                // A database without options has no identity.
            }
        }
        db->Close();
        return ok;
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure(),
                                QStringLiteral(" bei '") + path + QLatin1Char('\'')));
        return false;
    }
}

void removeFile(const QString& path) {
    if (!path.isEmpty()) QFile::remove(path);
}

// The restore's state while the databases are closed.
struct RestoreRun {
    QString job;
    QString dataFolder;   // the open data folder, cleaned
    QString databasePath; // its database, cleaned
    QString openId;       // the open database's identity, read before closing
    qint16 mode = 0;
    bool incomplete = false;
    QString candidate; // the restored database, under a temporary name, put in place last

    // The name of the open database relative to a folder being restored into, "" when it does
    // not lie below it.
    QString databaseNameBelow(const QString& folder) const {
        const QString root = plainPath(folder);
        if (root.isEmpty() || databasePath.isEmpty()) return QString();
        const QString relative = QDir(root).relativeFilePath(databasePath);
        if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) return QString();
        return relative;
    }

    // A database restored under a temporary name becomes the candidate when it opens and, when
    // it comes from another data folder, the user confirms. False: the step restores nothing.
    bool takeCandidate(const QString& temporary, const QString& stepName) {
        QString id;
        if (!checkDatabase(temporary, id)) {
            writeLog(msgText(
                QStringLiteral("Fehler: Die gesicherte Datenbank des Datensicherungssatzes '$0' lässt sich "
                               "nicht öffnen; die Datenbank im Ordner '$1' bleibt unverändert!"),
                {stepName, dataFolder}));
            removeFile(temporary);
            incomplete = true;
            return true; // the step's other files are restored all the same
        }
        if (id != openId &&
            !askYesNo(
                msgText(QStringLiteral("Die Datensicherung '$0' stammt aus einer anderen Datenbasis. Soll "
                                       "die Datenbasis im Ordner '$1' damit wirklich überschrieben werden?"),
                        {job, dataFolder}),
                7)) {
            writeLog(msgText(QStringLiteral("Fehler: Der Datensicherungssatz '$0' stammt aus einer anderen "
                                            "Datenbasis und wurde nicht wiederhergestellt!"),
                             {stepName}));
            removeFile(temporary);
            incomplete = true;
            return false;
        }
        removeFile(candidate);
        candidate = temporary;
        return true;
    }

    // Puts the candidate over the open database in one rename: only while no journal lies beside
    // the database, which would be played into the new file.
    bool placeCandidate() {
        if (candidate.isEmpty()) return true;
        const QString temporary = candidate;
        candidate.clear();
        QString id;
        if (QFileInfo::exists(databasePath + QStringLiteral("-journal")) || !checkDatabase(temporary, id)) {
            writeLog(msgText(QStringLiteral("Fehler: Die Datenbank '$0' wurde nicht ersetzt, weil eine "
                                            "Journaldatei neben ihr liegt oder die gesicherte Datenbank "
                                            "beschädigt ist!"),
                             {databasePath}));
            removeFile(temporary);
            return false;
        }
        if (std::rename(QFile::encodeName(temporary).constData(),
                        QFile::encodeName(databasePath).constData()) != 0) {
            writeLog(errorLogLine(QStringLiteral("comBackupRestore"), runtimeErrorFromErrno(errno),
                                  QStringLiteral(" bei '") + databasePath + QLatin1Char('\'')));
            removeFile(temporary);
            return false;
        }
        return true;
    }

    qint32 restoreZip(const RestoreStep& step, const QString& folder, const QString& source,
                      const BackupProgress& progress, int number) {
        const QString archive = inFolder(folder, step.file);
        if (!FileExists(archive)) {
            writeLog(QStringLiteral("Fehler: Die komprimierte Sicherungsdatei '") + archive +
                     QStringLiteral("' ist nicht vorhanden!"));
            return 0;
        }
        const ZipProgress percent = [&progress, number](int p) {
            if (progress) progress(number, p);
        };
        const QString dbName = databaseNameBelow(source);
        qint32 count = 0;
        if (!dbName.isEmpty()) {
            // The database first, held back: whether the step is restored at all may hang on it.
            QList<zip::HeldEntry> held;
            comUnzipFiles(archive, source, {}, mode, {dbName}, &held,
                          [&dbName](const QString& name) { return name == dbName; });
            QString temporary;
            for (const zip::HeldEntry& entry : held) {
                removeFile(temporary);
                temporary = entry.temporary;
            }
            if (!temporary.isEmpty()) {
                const QString before = candidate;
                if (!takeCandidate(temporary, step.name)) return 0;
                if (candidate != before) ++count;
            }
        }
        count += comUnzipFiles(archive, source, percent, mode, {}, nullptr,
                               [&dbName, &archive](const QString& name) {
                                   if (name == dbName) return false;
                                   if (isJournalName(name)) {
                                       writeLog(msgText(QStringLiteral("Fehler: Die Journaldatei '$0' im "
                                                                       "Archiv '$1' wird nicht "
                                                                       "wiederhergestellt!"),
                                                        {name, archive}));
                                       return false;
                                   }
                                   return true;
                               });
        return count;
    }

    qint32 restoreCopy(const RestoreStep& step, const QStringList& names, const QString& folder,
                       const QString& source) {
        const QString dbName = databaseNameBelow(source);
        qint32 count = 0;
        QStringList files;
        for (const QString& name : names) {
            if (!isPlainFileName(name) || isJournalName(name)) {
                writeLog(
                    msgText(QStringLiteral("Fehler: Die Datei '$0' wird nicht wiederhergestellt: Ihr Name "
                                           "führt aus dem Ordner '$1' hinaus oder ist eine Journaldatei!"),
                            {name, source}));
                continue;
            }
            if (!FileExists(inFolder(folder, name))) continue;
            if (name == dbName) {
                // The database first, under a temporary name; the step may hang on it.
                const QString target = inFolder(source, name);
                const bool exists = QFileInfo::exists(target);
                if (exists && mode == 3) continue;
                if (exists && mode != 2 &&
                    !askYesNo(msgText(QStringLiteral("Soll die bereits existierende Datei '$0' mit der Datei "
                                                     "'$1' überschrieben werden?"),
                                      {target, inFolder(folder, name)})))
                    continue;
                QTemporaryFile temporary(inFolder(source, QStringLiteral(".kivra.mdb.XXXXXX")));
                if (!temporary.open()) continue;
                temporary.setAutoRemove(false);
                const QString path = temporary.fileName();
                temporary.close();
                try {
                    FileCopy(inFolder(folder, name), path);
                } catch (...) {
                    writeLog(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure(),
                                          QStringLiteral(" bei '") + target + QLatin1Char('\'')));
                    removeFile(path);
                    continue;
                }
                const QString before = candidate;
                if (!takeCandidate(path, step.name)) return 0;
                if (candidate != before) ++count;
                continue;
            }
            files.append(name);
        }
        for (const QString& name : files)
            if (FileCopyOne(inFolder(folder, name), inFolder(source, name), mode)) ++count;
        return count;
    }
};

// Marks the run of a backup or a restore; one at a time.
int& busyDepth() {
    static int depth = 0;
    return depth;
}

} // namespace

BackupBusy::BackupBusy() : m_taken(busyDepth() == 0) {
    if (m_taken) ++busyDepth();
}

BackupBusy::~BackupBusy() {
    if (m_taken) --busyDepth();
}

bool comBackupIsRunning() {
    return busyDepth() > 0;
}

RestoreSet readRestoreSet(const QString& path, bool withFiles) {
    RestoreSet set;
    QString local;
    if (!localPath(path, local)) return set;
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) return set;
    const QString bakFolder = QFileInfo(local).absolutePath();
    // Whole lines in the code page they were written in; a line ends at CR, LF or both.
    const QString text = fromWindows1252(file.readAll());
    file.close();
    QString stepName, source, folder;
    int stepNumber = 0;
    for (QString line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        QCoreApplication::processEvents();
        line = line.trimmed();
        if (line.isEmpty()) continue;
        QString value;
        if (lineKey(line, "[BackupDate]", value)) {
            set.date = value;
        } else if (lineKey(line, "[BackupJob]", value)) {
            set.job = value;
        } else if (lineKey(line, "[Step]", value)) {
            stepName = value;
            ++stepNumber;
            ++set.stepLines;
        } else if (lineKey(line, "[Source]", value)) {
            source = value;
        } else if (lineKey(line, "[Target]", value)) {
            folder = value;
        } else if (lineKey(line, "[zipFile]", value)) {
            // An archive moved with its restore-set file is found beside it.
            if (!FileExists(inFolder(folder, value)) && FileExists(inFolder(bakFolder, value)))
                folder = bakFolder;
            set.steps.append({stepName, folder, value, source, true, stepNumber});
        } else if (lineKey(line, "[Files]", value)) {
            set.steps.append({stepName, folder, value.isEmpty() ? QStringLiteral("*.*") : value, source,
                              false, stepNumber});
        } else if (withFiles && FileExists(inFolder(folder, line))) {
            set.files.append({stepNumber, line});
        }
    }
    return set;
}

void comBackupRestore(const QString& bakPath, QProgressBar* progressBar, const BackupProgress& progress,
                      QWidget* setNumberBox) {
    if (!FileExists(bakPath)) return;
    BackupBusy busy;
    if (!busy.taken()) return;
    const RestoreSet set = readRestoreSet(bakPath, true);

    RestoreRun run;
    run.job = set.job;
    for (const RestoreStep& step : set.steps) {
        if (!step.zip) continue;
        run.mode = static_cast<qint16>(comSelectOption3(
            QStringLiteral("Hinweis, falls Datei bereits existiert"),
            QStringLiteral("Dateien immer überschreiben"), QStringLiteral("Dateien niemals überschreiben"),
            QStringLiteral("Wiederherstellungs-Optionen")));
        if (run.mode == 0) return;
        break;
    }
    run.databasePath = plainPath(mainDBPath);
    run.dataFolder = QFileInfo(run.databasePath).absolutePath();
    run.openId = callHook(hooks().uniqueDatabaseID, "uniqueDatabaseID", QString()).trimmed();

    callHook(hooks().closeDatabases, "closeDatabases");
    qint32 total = 0;
    try {
        if (progressBar) {
            progressBar->setMinimum(0);
            progressBar->setMaximum(static_cast<int>(set.steps.size()) * 100);
            progressBar->setValue(0);
        }
        writeLog(QStringLiteral("===== Datenwiederherstellung '") + set.job +
                 QStringLiteral("' gestartet ====="));
        int number = 0;
        for (const RestoreStep& step : set.steps) {
            ++number;
            QCoreApplication::processEvents();
            const QString folder = expandPlaceholders(step.folder);
            const QString source = expandPlaceholders(step.source);
            if (setNumberBox) setNumberBox->setProperty("text", QString::number(number));
            if (IsEmptyOrNull(folder) || IsEmptyOrNull(source)) continue;
            writeLog(QStringLiteral("*** Datensicherungssatz '") + step.name + QStringLiteral("' ..."));
            writeLog(QStringLiteral(" - Quelle: '") + inFolder(folder, step.file) + QLatin1Char('\''));
            writeLog(QStringLiteral(" - Ziel: '") + source + QLatin1Char('\''));
            if (!PathExists(source)) MakePath(source);
            if (!PathExists(source)) {
                writeLog(QStringLiteral("Fehler: Datenwiederherstellung in den Ordner '") + source +
                         QStringLiteral("' ist nicht möglich!"));
                run.incomplete = true;
            } else if (!PathExists(folder)) {
                writeLog(QStringLiteral("Fehler: Der Datensicherungs-Ordner '") + folder +
                         QStringLiteral("' ist nicht vorhanden!"));
                run.incomplete = true;
            } else {
                qint32 count = 0;
                if (step.zip) {
                    count = run.restoreZip(step, folder, source, progress, number);
                } else {
                    QStringList names;
                    for (const auto& [stepNumber, name] : set.files)
                        if (stepNumber == number) names.append(name);
                    count = run.restoreCopy(step, names, folder, source);
                }
                writeLog(QStringLiteral(" - Es wurden ") + QString::number(count) +
                         QStringLiteral(" Dateien wiederhergestellt."));
                total += count;
                if (count == 0) run.incomplete = true;
            }
            if (progressBar) progressBar->setValue(number * 100);
        }
        writeLog(QStringLiteral("===== Datenwiederherstellung '") + set.job +
                 QStringLiteral("' beendet ====="));
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure()));
        run.incomplete = true;
        // A restore cut short by an error keeps the database it had.
        if (!run.candidate.isEmpty()) --total;
        removeFile(run.candidate);
        run.candidate.clear();
    }
    // The database last, after every step, with both handles closed.
    if (!run.candidate.isEmpty() && !run.placeCandidate()) {
        --total;
        run.incomplete = true;
    }
    if (progressBar) progressBar->setValue(progressBar->maximum());

    if (!callHook(hooks().openDatabases, "openDatabases", false))
        writeLog(msgText(QStringLiteral("Fehler: Nach der Datenwiederherstellung '$0' konnte die Datenbank "
                                        "nicht wieder geöffnet werden!"),
                         {set.job}));
    if (total < 1) {
        showMessage(QStringLiteral("Es wurden KEINE Dateien wiederhergestellt!"), msgExclamation);
        return;
    }
    showMessage(msgText(QStringLiteral("Die Daten-Wiederherstellung wurde erfolgreich durchgeführt! ($0 "
                                       "Dateien wiederhergestellt)"),
                        {total}),
                msgInformation);
    if (run.incomplete &&
        askYesNo(QStringLiteral("Nicht von allen Datensicherungssätzen wurde eine Daten-Wiederherstellung "
                                "durchgeführt. Soll die Logdatei angezeigt werden?"),
                 7) &&
        generalLog)
        generalLog->EditLog();
}

} // namespace kivra
