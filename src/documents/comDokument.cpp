#include "documents/comDokument.h"
#include "documents/comMinitext.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFormMembers.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comSystemError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "shell_ui/comWorkerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace kivra {

namespace {

QString rowStatement(const QString& columns, qint32 key) {
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM DOKUMENTE WHERE DKEY=") +
           QString::number(key);
}

QString storedFileName(const QString& columns, qint32 key) {
    return CStrErrorless(
        DLookUp(QStringLiteral("FILENAME"), rowStatement(columns, key), mandantDatabase, Variant(QString())));
}

void notifyDocumentsChanged(qint32 key) {
    notifyUpdateDKEY(key);
}

// The template fillers sit below the report library: the table's one setter is repeated here.
void setVariantVariable(QList<TemplateVariable>& variables, const QString& name, const QString& value) {
    const qsizetype i = findVariableIgnoringCase(variables, name);
    if (i >= 0)
        variables[i].value = value;
    else
        variables.append(TemplateVariable{name, value});
}

bool endsWithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

// The file a stored name leads to on this system, as an absolute path: the one that is removed
// with the row. Empty when the name cannot name a local file.
QString fullLocalPath(const QString& expanded) {
    QString local;
    if (!localPath(expanded, local)) return QString();
    return QDir::cleanPath(QFileInfo(local).absoluteFilePath());
}

} // namespace

bool deleteDokument(qint32 key, bool ask) {
    bool deleteFile = false;
    if (ask) {
        const QString file = expandPlaceholders(storedFileName(QStringLiteral("FILENAME"), key));
        if (!askYesNo(QStringLiteral("Soll der aktuell markierte Eintrag wirklich gelöscht werden?"), ansNo))
            return false;
        if (FileExists(file)) {
            // The row may name a file anywhere: the user sees the very file that would go.
            const int answer = showMessage(
                msgText(QStringLiteral("Soll die dazugehörige Dokumentendatei '$0' auch gelöscht werden?"),
                        {fullLocalPath(file)}),
                msgYesNoCancel | msgQuestion | msgDefaultButton2);
            if (answer == ansCancel) return false;
            deleteFile = answer == ansYes;
        }
    }
    bool deleted = false;
    {
        comBusyCursor busy;
        const qint32 owner = CLngErrorless(DLookUp(
            QStringLiteral("KEY"), rowStatement(QStringLiteral("*"), key), mandantDatabase, Variant(0)));
        deleted = deleteDokumentRecord(key, deleteFile);
        notifyDocumentsChanged(owner);
    }
    return deleted;
}

bool deleteDokumente(const QList<qint32>& keys, bool ask) {
    bool deleteFiles = false;
    if (ask) {
        if (!askYesNo(
                QStringLiteral("Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?"),
                ansNo))
            return false;
        if (!askYesNo(
                msgText(QStringLiteral("Es handelt sich dabei um $0 Datensätze INKLUSIVE aller sonstigen "
                                       "anhängenden Daten!!! Sicher???"),
                        {static_cast<qint32>(keys.size())}),
                ansNo))
            return false;
        deleteFiles = askYesNo(
            QStringLiteral("Sollen die dazugehörigen Dokumente (Dateien) auch gelöscht werden?"), ansNo);
    }
    bool deleted = true;
    {
        comBusyCursor busy;
        // After the first row the database refuses, the others would most likely fail alike, each
        // with its own box: the list stops there.
        for (qint32 key : keys) {
            if (!deleteDokumentRecord(key, deleteFiles)) {
                deleted = false;
                break;
            }
        }
        notifyDocumentsChanged(0);
    }
    return deleted;
}

namespace {

// A stored file name as the file system names it: placeholders expanded, either separator, and
// the real file behind links where it exists.
QString comparablePath(const QString& stored) {
    const QString expanded = QString(expandPlaceholders(stored)).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(expanded);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Another document row names the same file: deleting it would leave that row pointing at nothing.
bool fileUsedByOtherRow(qint32 key, const QString& stored) {
    const QString path = comparablePath(stored);
    dao::RecordsetPtr rs =
        mandantDatabase->OpenRecordset(QStringLiteral("SELECT FILENAME FROM DOKUMENTE WHERE DKEY<>") +
                                           QString::number(key) + QStringLiteral(" AND FILENAME IS NOT NULL"),
                                       dao::dbOpenSnapshot);
    bool used = false;
    for (; !used && !rs->isEOF(); rs->MoveNext()) {
        const QString other = CStrErrorless(rs->Fields(0).Value());
        used = !IsEmptyOrNull(Variant(other)) && comparablePath(other) == path;
    }
    rs->Close();
    return used;
}

} // namespace

bool deleteDokumentRecord(qint32 key, bool deleteFile) {
    const QString stored = storedFileName(QStringLiteral("*"), key);
    const QString file = expandPlaceholders(stored);
    bool removeFile = deleteFile && !IsEmptyOrNull(Variant(stored));
    bool shared = false;
    try {
        if (removeFile && fileUsedByOtherRow(key, stored)) {
            shared = true;
            removeFile = false;
        }
        {
            // The row goes first: while another program reads the file, the commit may give up on
            // the lock, and a file removed before it would leave a row naming a file that is gone.
            dao::WriteTransaction transaction;
            mandantDatabase->Execute(QStringLiteral("DELETE FROM DOKUMENTE WHERE [DKEY]=") +
                                         QString::number(key),
                                     dao::dbFailOnError);
            transaction.commit();
        }
    } catch (...) {
        // The row stays, so its file stays too.
        const RuntimeError error = currentFailure();
        writeLog(errorLogLine(QStringLiteral("deleteDokumentRecord"), error));
        showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {error.description}), msgCritical);
        return false;
    }
    if (removeFile) {
        const QByteArray local = QFile::encodeName(fullLocalPath(file));
        struct stat st {};
        if (!local.isEmpty() && ::lstat(local.constData(), &st) == 0 && ::unlink(local.constData()) != 0) {
            const RuntimeError failure = runtimeErrorFromErrno(errno);
            writeLog(errorLogLine(QStringLiteral("deleteDokumentRecord"), failure));
            showMessage(msgText(QStringLiteral("Der Eintrag wurde gelöscht, aber die Dokumentendatei '$0' "
                                               "konnte nicht gelöscht werden ('$1')."),
                                {QFile::decodeName(local), failure.description}),
                        msgCritical);
            return true;
        }
    }
    if (removeFile) writeLog(QStringLiteral("Die Datei '") + file + QStringLiteral("' wurde gelöscht!"));
    if (shared)
        showMessage(
            msgText(QStringLiteral("Die Dokumentendatei '$0' gehört auch zu einem anderen Dokument und "
                                   "wurde deshalb nicht gelöscht. Nur der Eintrag wurde gelöscht."),
                    {file}),
            msgInformation);
    return true;
}

QString placeDokumentFile(const QString& source, const QString& prefix, bool copy, const QString& folder,
                          bool* copied) {
    if (copied) *copied = false;
    if (!copy) return source;
    // The name after the last separator: a path without any dot still names its file here.
    const QString name = fileNameOfPath(QString(source).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot) : QString();
    QString base = dot >= 0 ? name.left(dot) : name;

    QString target =
        expandPlaceholders(IsEmptyOrNull(Variant(folder)) ? QStringLiteral("[Dokumente]") : folder);
    if (!endsWithSeparator(target)) target += QLatin1Char('/');
    MakePath(target);

    // A separator in the prefix would lead the file out of the documents folder.
    QString p = prefix;
    p.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
    if (!IsEmptyOrNull(Variant(p))) {
        if (IsEmptyOrNull(Variant(base)))
            base = p;
        else if (base.contains(p))
            ;
        else if (p.contains(base))
            base = p;
        else
            base = p + QLatin1Char(' ') + base;
    }
    QString placed = target + base + extension;
    const auto samePath = [](const QString& a, const QString& b) {
        return QString(a)
                   .replace(QLatin1Char('\\'), QLatin1Char('/'))
                   .compare(QString(b).replace(QLatin1Char('\\'), QLatin1Char('/')), Qt::CaseInsensitive) ==
               0;
    };
    if (samePath(placed, source)) return source;
    for (int n = 1; QFileInfo::exists(placed); ++n)
        placed = target + base + QLatin1Char('_') + QString::number(n) + extension;
    FileCopy(source, placed);
    writeLog(QStringLiteral("Die Datei '") + source + QStringLiteral("' wurde nach '") + placed +
             QStringLiteral("' kopiert."));
    if (copied) *copied = true;
    return placed;
}

QString getTemplateFilter() {
    // Detects only once a run; later calls answer at once.
    checkOfficeInstalled();
    // The office fills its own templates and Word's alike: the first filter shows them all, so a
    // delivered template of either kind is seen at once.
    if (officeWriterAvailable())
        return QStringLiteral("Dokumentvorlagen (*.ott;*.dot;*.dotx)|*.ott;*.dot;*.dotx|") +
               getFileFilter(QStringLiteral("*.ott")) + QLatin1Char('|') +
               getFileFilter(QStringLiteral("*.dot"));
    if (officeWordAvailable()) return getFileFilter(QStringLiteral("*.dot"));
    return QString();
}

QString createDokumentFromTemplate(QList<TemplateVariable>& variables, const QString& proposedName,
                                   const QString& folder, const QString& templateSubfolder, QWidget* owner) {
    // The detection may start the office: stopped meanwhile, the command ends there.
    if (!checkOfficeInstalled()) return QString();
    const QString rtf = getFileFilter(QStringLiteral("*.rtf"));
    const QString office = getTemplateFilter();
    QString filter;
    if (getPropertyBool(QStringLiteral("UseRTF"), false))
        filter = IsEmptyOrNull(Variant(office)) ? rtf : rtf + QLatin1Char('|') + office;
    else
        filter = IsEmptyOrNull(Variant(office)) ? rtf : office + QLatin1Char('|') + rtf;
    const QString templateFolder =
        getFolderSetting(templateSubfolder, QStringLiteral("Briefvorlagen"), false);
    const QString templatePath =
        FileOpen(filter, QStringLiteral("Dokumentvorlage wählen..."), templateFolder, QString(), owner, true);
    if (IsEmptyOrNull(Variant(templatePath))) return QString();
    const QString ending = templatePath.right(4).toLower();
    const bool rtfTemplate = ending == QLatin1String(".rtf");

    // A stored letters folder may carry a placeholder like the default does.
    const QString targetFolder = IsEmptyOrNull(Variant(folder))
                                     ? expandPlaceholders(GetSetting(
                                           QStringLiteral("Kivra"), QStringLiteral("Global"),
                                           QStringLiteral("BriefOrdner"), QStringLiteral("[Kartei]\\Briefe")))
                                     : expandPlaceholders(folder);

    QStringList targets;
    if (rtfTemplate) {
        targets << rtf;
    } else if (officeWriterAvailable()) {
        if (ending == QLatin1String(".dot")) targets << getFileFilter(QStringLiteral("*.doc"));
        targets << getFileFilter(QStringLiteral("*.odt")) << getFileFilter(QStringLiteral("*.pdf"));
        if (ending == QLatin1String(".ott")) targets << getFileFilter(QStringLiteral("*.doc"));
    } else if (officeWordAvailable()) {
        targets << getFileFilter(QStringLiteral("*.doc"));
    }
    const QString target =
        FileSave(targets.join(QLatin1Char('|')), QStringLiteral("Zielordner und Dokumentname wählen"),
                 targetFolder, proposedName, owner, true);
    if (IsEmptyOrNull(Variant(target))) return QString();

    setVariantVariable(variables, QStringLiteral("DOKUMENTEFILENAME"), GetFileName(target));
    // The filling's steps (the office's start, the template's load, the lists, the store) are one
    // command: each step's scope joins this one, so the wait for a stray key is taken once, the
    // status bar's word stays between the steps, and an Escape in any of them stops the command.
    comBusyCancelScope running;
    const bool made = rtfTemplate
                          ? comDokumentProcessRtfTemplate(templatePath, target, variables, false)
                          : comDokumentProcessTemplate(templatePath, target, variables, false, QString());
    // A stop that came while the stored document was put in place came too late for it: the new
    // document is there, and is the person's as any other.
    if (made && running.canceled()) showMessage(comLateStopWords(target), msgInformation);
    return made ? target : QString();
}

} // namespace kivra
