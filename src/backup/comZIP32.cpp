#include "backup/comZIP32.h"

#include "common/comBusyCancelScope.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comTempFiles.h"
#include "common/comText.h"
#include "shell_ui/comSelectDialogs.h"
#include "shell_ui/comWorkerRun.h"

#include <QFileInfo>

#include <atomic>

namespace kivra {

namespace {

// Splits "folder/mask" at its last separator ("\" counts as one).
void splitPattern(const QString& pattern, QString& folder, QString& mask) {
    qsizetype cut = pattern.size() - 1;
    while (cut >= 0 && pattern[cut] != QLatin1Char('/') && pattern[cut] != QLatin1Char('\\'))
        --cut;
    folder = cut < 0 ? QStringLiteral(".") : (cut == 0 ? pattern.left(1) : pattern.left(cut));
    mask = pattern.mid(cut + 1);
}

QString refusalText(zip::Refusal why, const QString& name, const QString& archive, const QString& detail) {
    QString text;
    switch (why) {
    case zip::Refusal::Outside:
        text =
            QStringLiteral("Fehler: Der Eintrag '$0' im Archiv '$1' führt aus dem Zielordner hinaus und wird "
                           "nicht entpackt!");
        break;
    case zip::Refusal::Link:
        text = QStringLiteral(
            "Fehler: Der Eintrag '$0' im Archiv '$1' ist eine symbolische Verknüpfung und wird "
            "nicht entpackt!");
        break;
    case zip::Refusal::NotFolder:
        text = QStringLiteral("Fehler: Der Eintrag '$0' im Archiv '$1' wird nicht entpackt: An seiner Stelle "
                              "steht eine Datei, ein Ordner oder eine Verknüpfung ('$2')!");
        break;
    case zip::Refusal::Damaged:
        text =
            QStringLiteral("Fehler: Der Eintrag '$0' im Archiv '$1' ist beschädigt und wird nicht entpackt "
                           "($2)!");
        break;
    case zip::Refusal::WriteFailed:
        text =
            QStringLiteral("Fehler: Der Eintrag '$0' im Archiv '$1' konnte nicht geschrieben werden ($2)!");
        break;
    case zip::Refusal::SameName:
        text =
            QStringLiteral("Fehler: Der Eintrag '$0' im Archiv '$1' wird nicht entpackt: Auf dem Ziel trägt "
                           "der eben entpackte Eintrag '$2' denselben Namen, weil der Datenträger Groß- "
                           "und Kleinschreibung nicht unterscheidet!");
        break;
    }
    return msgText(text, {name, archive, detail});
}

} // namespace

qint32 comZipFiles(const QString& sourcePattern, const QString& archivePath, bool withSubfolders,
                   const ZipProgress& progress, bool reserved, int* leftOut) {
    if (leftOut) *leftOut = 0;
    writeTrace(QStringLiteral("comZipFiles('") + sourcePattern + QStringLiteral("', '") + archivePath +
               QStringLiteral("')"));
    QString source, archive, folder, mask;
    if (!localPath(sourcePattern, source) || !localPath(archivePath, archive)) {
        writeLog(QStringLiteral("comZipFiles() Fehler: '") + sourcePattern + QStringLiteral("' -> '") +
                 archivePath + QLatin1Char('\''));
        return 0;
    }
    splitPattern(source, folder, mask);
    // Listing, reading and packing run beside the window: a file of hundreds of megabytes is
    // one call of the library. The percent crosses over in an atomic.
    std::atomic<int> percent{-1};
    zip::PackResult result;
    QList<zip::LeftOutFolder> leftOutFolders;
    bool listed = true;
    bool found = true;
    const bool stopped = comRunInWorker(
        [&](const WorkerStop& stop) {
            QList<zip::FileEntry> files;
            if (!zip::collectFiles(
                    folder, withSubfolders,
                    [&mask](const QString& name) { return matchesFilePattern(name, mask); },
                    // A target below the source would otherwise take every earlier archive into each
                    // new one.
                    {archive, QFileInfo(archive).absolutePath()}, files, &result.error, &leftOutFolders)) {
                listed = false;
                return;
            }
            found = !files.isEmpty();
            result = zip::pack(
                archive, files, 6, [&percent](int p) { percent.store(p); }, reserved, &stop);
        },
        [&progress, &percent, shown = -1]() mutable {
            const int p = percent.load();
            if (p == shown || !progress) return;
            shown = p;
            progress(p);
        });
    if (!listed) {
        writeLog(QStringLiteral("comZipFiles() Fehler: ") + result.error);
        return 0;
    }
    for (const zip::LeftOutFolder& folder : std::as_const(leftOutFolders))
        logFolderLeftOut(folder.path, folder.why);
    if (leftOut) *leftOut = static_cast<int>(leftOutFolders.size());
    if (stopped && result.files == 0)
        writeLog(msgText(QStringLiteral("Die Datensicherung in das Archiv '$0' wurde abgebrochen."),
                         {archivePath}));
    else if (!result.error.isEmpty())
        writeLog(QStringLiteral("comZipFiles() Fehler: ") + result.error);
    else if (!found)
        // Nothing packed is a failure of the caller's set: the log says why.
        writeLog(msgText(QStringLiteral("comZipFiles() Fehler: Es wurde keine Datei '$0' gefunden."),
                         {sourcePattern}));
    return static_cast<qint32>(result.files);
}

qint32 comUnzipFiles(const QString& archivePath, const QString& targetFolder, const ZipProgress& progress,
                     qint16& choice, const QStringList& holdBack, QList<zip::HeldEntry>* held,
                     const std::function<bool(const QString&)>& accept, bool fetchAhead, int targetFolderFd,
                     QStringList* refused, QHash<QString, unsigned>* modes) {
    writeTrace(QStringLiteral("comUnzipFiles('") + archivePath + QStringLiteral("', '") + targetFolder +
               QStringLiteral("')"));
    QString archive, target;
    if (!FileExists(archivePath) || !localPath(archivePath, archive) || !localPath(targetFolder, target))
        return 0;
    if (choice == 0 && PathExists(targetFolder)) {
        choice = static_cast<qint16>(comSelectOption3(
            QStringLiteral("Hinweis, falls Datei bereits existiert"),
            QStringLiteral("Dateien immer überschreiben"), QStringLiteral("Dateien niemals überschreiben"),
            QStringLiteral("Wiederherstellungs-Optionen")));
        if (choice == 0) return 0;
    }
    const int mode = choice == 1 ? 0 : choice;

    zip::UnpackOptions options;
    options.replace = [mode, &archivePath](const QString& file, const QString& entry) {
        if (mode == 2) return true;
        if (mode == 3) return false;
        return askYesNo(msgText(QStringLiteral("Soll die bereits existierende Datei '$0' mit der Datei '$1' "
                                               "überschrieben werden?"),
                                {file, archivePath + QLatin1Char('/') + entry}));
    };
    options.holdBack = holdBack;
    options.createTemporary = [](const QByteArray& file, QByteArray* name) {
        return createLockedTemporary(file, name, 0600);
    };
    options.accept = accept;
    // Names leaving the folder are refused before accept sees them; a pass fetching ahead leaves
    // them to the full pass, so each is logged once.
    const bool fetchOnly = fetchAhead || (accept && !holdBack.isEmpty());
    options.refused = [&archivePath, fetchOnly, refused](zip::Refusal why, const QString& entry,
                                                         const QString& detail) {
        if (fetchOnly && why == zip::Refusal::Outside) return;
        writeLog(refusalText(why, entry, archivePath, detail));
        if (refused) refused->append(entry);
    };
    options.progress = progress;
    // The unpack is a part of the running command (a restore): its scope joins the command's,
    // so the windows get their turns through the command's one pump, by the clock (a percent of
    // a large archive can take seconds to unpack), and a stop of the command ends the unpacking
    // between two pieces.
    comBusyCancelScope running;
    comTurnByClock turn(turnMs);
    options.turn = [&turn] { turn(); };
    options.stopped = [&running] { return running.canceled(); };
    options.runBlocking = [](const std::function<void()>& step) {
        comRunInWorker([&step](const WorkerStop&) { step(); });
    };
    options.discard = [](const std::function<void()>& step) { comDiscardBeside(step); };
    // One sync for the whole archive: a restore of thousands of files waited on each one.
    options.syncOnce = true;
    options.targetFolderFd = targetFolderFd;
    // A restore reads only the user's own archives.
    options.ownArchiveOnly = true;
    const zip::UnpackResult result = zip::unpack(archive, target, options);
    if (!result.error.isEmpty()) writeLog(QStringLiteral("comUnzipFiles() Fehler: ") + result.error);
    if (refused && !result.opened) refused->append(archivePath);
    if (held) *held = result.held;
    if (modes) modes->insert(result.modes);
    return static_cast<qint32>(result.files);
}

} // namespace kivra
