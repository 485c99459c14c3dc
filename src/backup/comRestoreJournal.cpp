/*
 * Turns the moves of a restore into journal lines and reads such a journal back before a start
 * plays it. journalLine writes one line; readJournal splits the text, parses identities with
 * readIdentity and has placeEntry turn the three recorded paths into places that can be walked.
 * Only when the text has proved whole does entryWayClear walk those places on the disk. One fault
 * refuses the whole journal, and nothing here renames a file.
 */
#include "backup/comRestoreJournal.h"

#include "backup/comBackup.h"
#include "backup/comRestoreAreas.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolderTrust.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comFileRights.h"
#include "platform/zip/FolderWalk.h"
#include "platform/zip/ZipArchive.h"
#include "shell_ui/comWorkerRun.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra::restore {

// Percent-encoding hides spaces and line breaks in the paths, so readJournal can split on both.
QByteArray journalLine(const JournalEntry& e, const RecordedPaths& paths) {
    QByteArray line = "D " + paths.write(e.staged).toPercentEncoding() + ' ' +
                      paths.write(e.target).toPercentEncoding() + ' ' +
                      paths.write(e.old).toPercentEncoding() + ' ' + (e.existed ? '1' : '0');
    // Identities are told apart by position alone: placed fills fields 5 to 8, replaced 9 to 12.
    // Without a known placed neither is written (5 fields); a new file gets placed alone (9), a
    // replaced one both (13).
    for (const Identity* id : {&e.placed, &e.replaced})
        if (e.placed.known && (id == &e.placed || e.existed))
            line += ' ' + QByteArray::number(id->ino) + ' ' + QByteArray::number(id->size) + ' ' +
                    QByteArray::number(id->seconds) + ' ' + QByteArray::number(id->nanoseconds);
    return line + '\n';
}

// fields must hold four items; readJournal checks the field count before it calls.
bool readIdentity(const QList<QByteArray>& fields, Identity& out) {
    bool ok[4] = {};
    out.ino = fields.at(0).toULongLong(&ok[0]);
    out.size = fields.at(1).toLongLong(&ok[1]);
    out.seconds = fields.at(2).toLongLong(&ok[2]);
    out.nanoseconds = fields.at(3).toLongLong(&ok[3]);
    out.known = ok[0] && ok[1] && ok[2] && ok[3];
    return out.known;
}

// The first folder whose staging folder contains path decides: a wrong form there fails at once,
// without trying the others. place is set only on success.
bool placeBookkeeping(const QByteArray& path, const QList<QByteArray>& folders, bool staged, Place& place) {
    for (const QByteArray& folder : folders) {
        const QByteArray areaLeaf = areaName(folder);
        const QByteArray area = joined(folder, areaLeaf);
        QList<QByteArray> parts;
        if (!partsBelow(path, area, parts)) continue;
        // An old file's number must be in its plain form: "alt/7" passes, "alt/07" reads as 7 and
        // differs from "7", and zero or a number beyond 64 bits reads as 0.
        if (staged ? parts.size() < 2 || !isStageName(parts.first())
                   : parts.size() != 2 || parts.first() != kOld || parts.last().toULongLong() == 0 ||
                         QByteArray::number(parts.last().toULongLong()) != parts.last())
            return false;
        // A place is walked from folder, so the staging folder's name goes back in front; it and
        // the folder below it are the 2 that must be the program's own.
        parts.prepend(areaLeaf);
        place = {folder, parts, 2};
        return true;
    }
    return false;
}

bool placeEntry(JournalEntry& e, const QList<QByteArray>& folders, QString& why) {
    const auto fault = [&why](const QByteArray& path) {
        why = msgText(QStringLiteral("der Eintrag '$0' liegt nicht in seinem Ordner"),
                      {QFile::decodeName(path)});
        return false;
    };
    if (!placeBookkeeping(e.staged, folders, true, e.stagedAt)) return fault(e.staged);
    // forward and undo walk all three places from the one root of stagedAt, so no other folder is
    // offered here.
    if (!placeBookkeeping(e.old, {e.stagedAt.root}, false, e.oldAt)) return fault(e.old);
    QList<QByteArray> parts;
    if (!partsBelow(e.target, e.stagedAt.root, parts)) return fault(e.target);
    e.targetAt = {e.stagedAt.root, parts, 0};
    return true;
}

bool entryWayClear(const JournalEntry& e, QString& why) {
    for (const Place* place : {&e.stagedAt, &e.oldAt}) {
        if (openParent(*place, false).ok() || errno == ENOENT) continue;
        why = msgText(QStringLiteral("der Ordner von '$0' ist keiner dieses Programms"),
                      {QFile::decodeName(place == &e.stagedAt ? e.staged : e.old)});
        return false;
    }
    // A target folder that is missing is no fault, since forward makes it on the way.
    if (openParent(e.targetAt, false).ok() || errno == ENOENT) return true;
    why = msgText(QStringLiteral("auf dem Weg zu '$0' steht eine Verknüpfung oder eine Datei"),
                  {QFile::decodeName(e.target)});
    return false;
}

JournalState readJournal(int area, const char* name, const QByteArray& path, const RecordedPaths& paths,
                         const QList<QByteArray>& folders, QList<JournalEntry>& entries) {
    // O_NONBLOCK keeps a pipe under this name from blocking the open. A link fails with an error
    // other than ENOENT, so it is refused and not taken for a missing journal.
    const Fd fd(::openat(area, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok() && errno == ENOENT) return JournalState::None;
    QString why;
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !isOwn(fd.get(), st, false)) {
        logLeftAlone(path);
        return JournalState::Refused;
    }
    // sizeof counts the closing NUL, which leaves room for the line break: 25 characters and '\n'
    // make 26 bytes. A header ending in "10" has '0' as its 26th byte and fails.
    QByteArray head(qsizetype(sizeof kHeader), '\0');
    QByteArray text;
    const ssize_t n = ::pread(fd.get(), head.data(), static_cast<size_t>(head.size()), 0);
    if (n != head.size() || !head.startsWith(kHeader) || head.back() != '\n') {
        why = QStringLiteral("es hat nicht die Form eines Journals");
    } else if (st.st_size > kMaxJournal || !readUpTo(fd.get(), kMaxJournal, text)) {
        why = QStringLiteral("es ist zu groß");
    } else {
        bool ended = false;
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 1; i < lines.size() && why.isEmpty(); ++i) {
            const QByteArray& line = lines.at(i);
            // The last line's end without the end mark: the journal was cut off.
            if (line.isEmpty() && i + 1 == lines.size()) break;
            // With one move the lines are header, "D ...", "ENDE" and "": the mark at i = 2 fits
            // size 4. Text after the mark, or no line break behind it, leaves ended false.
            if (line == kEnd) {
                ended = i + 2 == lines.size() && lines.last().isEmpty();
                break;
            }
            const QList<QByteArray> parts = line.split(' ');
            Identity placed, replaced;
            // The count is tested first, as the later tests index into parts. An identity the line
            // lacks stays unknown, and matches then accepts any file.
            if ((parts.size() != 5 && parts.size() != 9 && parts.size() != 13) || parts.at(0) != "D" ||
                (parts.at(4) != "0" && parts.at(4) != "1") ||
                (parts.size() >= 9 && !readIdentity(parts.mid(5, 4), placed)) ||
                (parts.size() == 13 && !readIdentity(parts.mid(9, 4), replaced))) {
                why = QStringLiteral("es hat nicht die Form eines Journals");
                break;
            }
            JournalEntry e{paths.read(QByteArray::fromPercentEncoding(parts.at(1))),
                           paths.read(QByteArray::fromPercentEncoding(parts.at(2))),
                           paths.read(QByteArray::fromPercentEncoding(parts.at(3))),
                           parts.at(4) == "1",
                           placed,
                           replaced,
                           {},
                           {},
                           {}};
            // A failed placeEntry sets why, which also ends the loop.
            if (placeEntry(e, folders, why)) entries.append(e);
        }
        if (why.isEmpty() && !ended) why = QStringLiteral("es ist unvollständig");
        for (qsizetype i = 0; i < entries.size() && why.isEmpty(); ++i)
            entryWayClear(entries.at(i), why);
    }
    if (why.isEmpty()) return JournalState::Whole;
    // Entries read before the fault go too, so that a caller cannot play part of a journal.
    entries.clear();
    writeLog(msgText(QStringLiteral("Fehler: Das Journal der Daten-Wiederherstellung '$0' wird nicht "
                                    "ausgeführt, $1; es wurde nichts verschoben!"),
                     {QFile::decodeName(path), why}));
    return JournalState::Refused;
}

} // namespace kivra::restore
