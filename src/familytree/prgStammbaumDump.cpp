// In debug mode the key grid is shown after each step of a page, so the work of the build,
// the layout and the compaction can be followed.

#include "common/comLogFile.h"
#include "common/comOpenDocument.h"
#include "familytree/prgStammbaumSteps.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

QString treeDumpFolder() {
    // Our own folder below the system's temporary one, readable by this user only, so the
    // dumps never land wherever the working folder happens to be.
    return QDir::tempPath() + QStringLiteral("/kivra-") + QString::number(getuid());
}

namespace {

// The dump folder made when missing; false when the name is taken by anything but a folder of
// this user (another user may have planted it in the shared temporary folder).
bool dumpFolderReady(const QString& folder) {
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) return false;
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool own =
        ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && showsClosedToOthers(fd, st);
    ::close(fd);
    return own;
}

} // namespace

void dumpTreeGrid(const TreePage& page, qint16 stage) {
    if (!debugMode) return;
    QString text = QStringLiteral("Anzahl Zeilen: ") + QString::number(page.settings.MaxRows) +
                   QStringLiteral("   Anzahl Spalten: ") + QString::number(page.columns) +
                   QStringLiteral("\r\n");
    text += QStringLiteral("<table border=1 cellpadding=0 cellspacing=0>\r\n");
    for (int r = 1; r <= page.settings.MaxRows; ++r) {
        text += QStringLiteral("<tr align=center valign=top>\r\n");
        for (qint32 c = 1; c <= page.columns; ++c) {
            const qint32 key = page.keys.at(r, c);
            text += QStringLiteral("<td>") + (key > 0 ? QString::number(key) : QStringLiteral("&nbsp;")) +
                    QStringLiteral("</td>\r\n");
        }
        text += QStringLiteral("</tr>\r\n");
    }
    text += QStringLiteral("</table>\r\n");

    const QString folder = treeDumpFolder();
    if (!dumpFolderReady(folder)) {
        writeLog(QStringLiteral("dumpTreeGrid() Fehler: der Ordner '") + folder +
                 QStringLiteral("' gehört nicht diesem Benutzer"));
        return;
    }
    const QString path = folder + QStringLiteral("/kivra") +
                         QStringLiteral("%1").arg(stage, 2, 10, QLatin1Char('0')) + QStringLiteral(".htm");
    QString error;
    if (!writeWholeFile(path, text.toLatin1(), &error)) {
        // A dump that cannot be written must not cost the page itself.
        writeLog(QStringLiteral("dumpTreeGrid() Fehler: '") + error + QStringLiteral("'"));
        return;
    }
    openDocument(path);
}

} // namespace kivra
