#include "common/comFolderTrust.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comFileSystemKinds.h"

#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kivra {

namespace {

QString accountName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid))
        return QStringLiteral("das Konto '%1'").arg(QString::fromLocal8Bit(pw->pw_name));
    return QStringLiteral("das Konto Nr. %1").arg(uid);
}

QString groupName(const group* gr, gid_t gid) {
    if (gr) return QStringLiteral("die Gruppe '%1'").arg(QString::fromLocal8Bit(gr->gr_name));
    return QStringLiteral("die Gruppe Nr. %1").arg(gid);
}

// Whether the group holds an account other than the user and root: as a listed member, or as
// the group an account starts in. A group the program cannot look up counts as holding one.
bool groupHoldsAnother(gid_t gid, const group* gr) {
    const uid_t me = ::geteuid();
    const passwd* self = ::getpwuid(me);
    const QByteArray myName = self ? QByteArray(self->pw_name) : QByteArray();
    if (!gr) return true;
    for (char** member = gr->gr_mem; member && *member; ++member) {
        const QByteArray name(*member);
        if (name == myName || name == "root") continue;
        return true;
    }
    bool another = false;
    ::setpwent();
    while (const passwd* pw = ::getpwent()) {
        if (pw->pw_gid == gid && pw->pw_uid != me && pw->pw_uid != 0) {
            another = true;
            break;
        }
    }
    ::endpwent();
    return another;
}

struct Writers {
    bool found = false;
    bool folder = false;
    // On a file system of a program in user space: its mode bits need not say who may write.
    bool fuse = false;
    // On a file system that numbers its files anew at each mount (a stick, a share, FUSE): the
    // numbers say nothing of what was asked about.
    bool renumbered = false;
    struct stat st {};
    QByteArray acl; // the access list as the system keeps it; empty without one
    QString names;
};

// Entries of the access list's stored form (a version word, then tag, rights and number each).
constexpr quint16 kAclUser = 0x02;
constexpr quint16 kAclGroupObj = 0x04;
constexpr quint16 kAclGroup = 0x08;
constexpr quint16 kAclMask = 0x10;
constexpr quint16 kAclWrite = 0x02;
constexpr long kFuseMagic = 0x65735546;

quint32 littleEndian(const char* p, int bytes) {
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Names those besides the user and root who may change what w.st and w.acl describe.
void nameWriters(Writers& w) {
    w.found = true;
    w.folder = S_ISDIR(w.st.st_mode);
    QStringList names;
    const uid_t me = ::geteuid();
    if (w.st.st_uid != me && w.st.st_uid != 0) names.append(accountName(w.st.st_uid));
    auto addGroup = [&](gid_t gid) {
        const group* gr = ::getgrgid(gid);
        if (!groupHoldsAnother(gid, gr)) return;
        const QString named = groupName(gr, gid);
        if (!names.contains(named)) names.append(named);
    };
    // With an access list the group bits are its mask, the most any named entry and the owning
    // group get; the entries themselves say who may write.
    if (!w.acl.isEmpty()) {
        quint16 mask = 07;
        for (qsizetype at = 4; at + 8 <= w.acl.size(); at += 8)
            if (littleEndian(w.acl.constData() + at, 2) == kAclMask)
                mask = static_cast<quint16>(littleEndian(w.acl.constData() + at + 2, 2));
        for (qsizetype at = 4; at + 8 <= w.acl.size(); at += 8) {
            const quint16 tag = static_cast<quint16>(littleEndian(w.acl.constData() + at, 2));
            const quint16 rights = static_cast<quint16>(littleEndian(w.acl.constData() + at + 2, 2)) & mask;
            const quint32 id = littleEndian(w.acl.constData() + at + 4, 4);
            if (!(rights & kAclWrite)) continue;
            if (tag == kAclUser && id != me && id != 0) {
                const QString named = accountName(id);
                if (!names.contains(named)) names.append(named);
            } else if (tag == kAclGroupObj) {
                addGroup(w.st.st_gid);
            } else if (tag == kAclGroup) {
                addGroup(id);
            }
        }
    } else if (w.st.st_mode & S_IWGRP) {
        addGroup(w.st.st_gid);
    }
    if (w.st.st_mode & S_IWOTH) names = QStringList{QStringLiteral("alle Konten")};
    if (names.size() > 1) {
        const QString last = names.takeLast();
        w.names = names.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
    } else if (!names.isEmpty()) {
        w.names = names.first();
    }
}

Writers writersOf(const QString& path) {
    Writers w;
    if (path.trimmed().isEmpty()) return w;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &w.st) != 0) return w;
    struct statfs fs {};
    w.fuse = ::statfs(name.constData(), &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
    if (const int fd = ::open(name.constData(), O_PATH | O_CLOEXEC); fd >= 0) {
        w.renumbered = !keepsInodeNumbers(fd);
        ::close(fd);
    }
    w.acl = accessListAt(name);
    nameWriters(w);
    return w;
}

// The same for the file a descriptor holds: what is judged is what is read.
Writers writersOfDescriptor(int fd) {
    Writers w;
    if (::fstat(fd, &w.st) != 0) return w;
    struct statfs fs {};
    w.fuse = ::fstatfs(fd, &fs) == 0 && static_cast<long>(fs.f_type) == kFuseMagic;
    w.renumbered = !keepsInodeNumbers(fd);
    w.acl = accessListOf(fd);
    nameWriters(w);
    return w;
}

QString absoluteFolder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Where the file system keeps its numbers, the answer holds for the very file or folder asked
// about (one put under its name since is asked about anew); where it hands them out anew at each
// mount, and to each file a restore puts in place, for the path, and the value (the owner, group
// and rights asked about) is all that tells a change.
QString settingKey(const Writers& w, const QString& folder) {
    const QByteArray id = w.renumbered ? QByteArray("Pfad:") + QFile::encodeName(folder)
                                       : QByteArray::number(static_cast<qulonglong>(w.st.st_dev)) + ':' +
                                             QByteArray::number(static_cast<qulonglong>(w.st.st_ino)) + ':' +
                                             QFile::encodeName(folder);
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex());
}

// What a yes was given to: the owner, the group and who of them may write, and the access list
// where there is one (an entry added later for another account asks again).
QString settingValue(const Writers& w) {
    QString value = QStringLiteral("%1:%2:%3")
                        .arg(w.st.st_uid)
                        .arg(w.st.st_gid)
                        .arg(w.st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!w.acl.isEmpty())
        value +=
            QLatin1Char(':') +
            QString::fromLatin1(QCryptographicHash::hash(w.acl, QCryptographicHash::Sha1).toHex().left(16));
    return value;
}

const QString kSection = QStringLiteral("Ordnervertrauen");

QMutex refusedMutex;
QSet<QString>& refusedThisRun() {
    static QSet<QString> refused;
    return refused;
}

} // namespace

QString folderOtherWriters(const QString& path) {
    return writersOf(path).names;
}

namespace {

// Whether the user trusts those who may change what w describes, named where: kept in the
// settings, or asked when mayAsk (else refused without a question).
bool judgeTrust(const Writers& w, const QString& where, bool mayAsk, QString* refusal) {
    if (!w.found || (w.names.isEmpty() && !w.fuse)) return true;
    const QString app = QCoreApplication::applicationName();
    const QString key = settingKey(w, where);
    const QString value = settingValue(w);
    // Who may change it, in the words of a folder or of a file.
    QString who;
    QString refused;
    if (w.folder) {
        if (!w.names.isEmpty())
            who = QStringLiteral("Den Ordner '%1' darf außer Ihnen auch ändern: %2.").arg(where, w.names);
        if (w.fuse)
            who +=
                (who.isEmpty() ? QStringLiteral("Der Ordner '%1' liegt").arg(where)
                               : QStringLiteral(" Er liegt")) +
                QStringLiteral(" in einem FUSE-Dateisystem: Wer ihn ändern darf, ist an seinen Rechten nicht "
                               "abzulesen.");
        refused =
            w.names.isEmpty()
                ? QStringLiteral(
                      "Der Ordner '%1' wird nicht benutzt: Er liegt in einem FUSE-Dateisystem, und "
                      "Sie haben bei diesem Ordner nicht vertraut.")
                      .arg(where)
                : QStringLiteral("Der Ordner '%1' wird nicht benutzt: Außer Ihnen darf ihn auch ändern: %2. "
                                 "Ihnen haben Sie bei diesem Ordner nicht vertraut.")
                      .arg(where, w.names);
    } else {
        if (!w.names.isEmpty())
            who = QStringLiteral("Die Datei '%1' darf außer Ihnen auch ändern: %2.").arg(where, w.names);
        if (w.fuse)
            who +=
                (who.isEmpty() ? QStringLiteral("Die Datei '%1' liegt").arg(where)
                               : QStringLiteral(" Sie liegt")) +
                QStringLiteral(" in einem FUSE-Dateisystem: Wer sie ändern darf, ist an ihren Rechten nicht "
                               "abzulesen.");
        refused =
            w.names.isEmpty()
                ? QStringLiteral(
                      "Die Datei '%1' wird nicht benutzt: Sie liegt in einem FUSE-Dateisystem, und "
                      "Sie haben bei dieser Datei nicht vertraut.")
                      .arg(where)
                : QStringLiteral("Die Datei '%1' wird nicht benutzt: Außer Ihnen darf sie auch ändern: %2. "
                                 "Ihnen haben Sie bei dieser Datei nicht vertraut.")
                      .arg(where, w.names);
    }
    if (GetSetting(app, kSection, key) == value) return true;
    // Once the user said "Nein" (a Return on the question is one), every refusal in this run says
    // when he is asked again: the question itself may have gone by unread.
    const QString refusedUntilNextStart =
        refused + QStringLiteral(" Das Programm fragt beim nächsten Start wieder.");
    if (refusal) *refusal = refused;
    {
        QMutexLocker lock(&refusedMutex);
        if (refusedThisRun().contains(key + value)) {
            if (refusal) *refusal = refusedUntilNextStart;
            return false;
        }
    }
    if (!mayAsk) return false;
    const QString question =
        w.folder ? who + QStringLiteral("\r\nWer ihn ändern darf, bestimmt über die Daten darin mit, was das "
                                        "Programm für Sie tut (Pfade in Berichten, Datensicherungen und "
                                        "Dokumenten).\r\n\r\nMit „Nein“ benutzt das Programm den Ordner bis "
                                        "zu seinem Ende nicht und fragt beim nächsten Start wieder."
                                        "\r\n\r\nVertrauen Sie bei diesem Ordner allen, die ihn ändern "
                                        "dürfen?")
                 : who + QStringLiteral("\r\nWer sie ändern darf, bestimmt über ihren Inhalt mit, was das "
                                        "Programm für Sie tut (welche Dateien es liest und wohin es "
                                        "schreibt).\r\n\r\nMit „Nein“ benutzt das Programm die Datei bis zu "
                                        "seinem Ende nicht und fragt beim nächsten Start wieder.\r\n\r\n"
                                        "Vertrauen Sie bei dieser Datei allen, die sie ändern dürfen?");
    const bool trusted = askYesNo(question, 7);
    if (trusted) {
        SaveSetting(app, kSection, key, value);
        if (refusal) refusal->clear();
        return true;
    }
    if (refusal) *refusal = refusedUntilNextStart;
    QMutexLocker lock(&refusedMutex);
    refusedThisRun().insert(key + value);
    return false;
}

bool askTrust(const QString& path, QString* refusal) {
    return judgeTrust(writersOf(path), absoluteFolder(path), true, refusal);
}

} // namespace

bool comFolderTrust(const QString& path, QString* refusal) {
    return askTrust(path, refusal);
}

bool comFileTrust(const QString& path, QString* refusal) {
    return askTrust(path, refusal);
}

bool comDataFileTrust(const QString& path, QString* refusal) {
    const QFileInfo named(path);
    if (!askTrust(named.absolutePath(), refusal)) return false;
    // Where its links lead: the folder the file really lies in, and the file itself.
    const QString real = named.canonicalFilePath();
    if (real.isEmpty()) return true;
    const QString realFolder = QFileInfo(real).absolutePath();
    if (realFolder != QDir::cleanPath(named.absolutePath()) && !askTrust(realFolder, refusal)) return false;
    return askTrust(real, refusal);
}

namespace {

// The file path names once the links of the user's own (or root's) at its end are followed;
// empty with linkOwner set at the first link of another account, empty alone for a loop or a
// link that cannot be read.
QByteArray followOwnLinks(const QByteArray& path, uid_t* linkOwner) {
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            *linkOwner = st.st_uid;
            return QByteArray();
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.constData(), link.data(), link.size());
        if (n <= 0 || n >= link.size()) return QByteArray();
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : current.left(slash + 1));
        }
        current = link;
    }
    return QByteArray();
}

} // namespace

int openTrustedFile(const QString& path, bool mayAsk, QString* refusal) {
    if (refusal) refusal->clear();
    const QString shown = absoluteFolder(path);
    uid_t linkOwner = static_cast<uid_t>(-1);
    const QByteArray real = followOwnLinks(QFile::encodeName(shown), &linkOwner);
    if (real.isEmpty()) {
        if (linkOwner != static_cast<uid_t>(-1)) {
            if (refusal)
                *refusal =
                    QStringLiteral("Die Datei '%1' wird nicht benutzt: Sie ist eine Verknüpfung, die %2 "
                                   "angelegt hat, und wird nicht verfolgt.")
                        .arg(shown, accountName(linkOwner));
            errno = EACCES;
        } else {
            errno = ELOOP;
        }
        return -1;
    }
    // Opened without following a link (one put in since is refused) and without waiting on a
    // pipe; judged by what the descriptor holds, so that a file swapped in after the question
    // is never the one read.
    const int fd = ::open(real.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (refusal)
            *refusal = QStringLiteral("Die Datei '%1' wird nicht benutzt: Sie ist keine gewöhnliche Datei.")
                           .arg(shown);
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!judgeTrust(writersOfDescriptor(fd), QDir::cleanPath(QFile::decodeName(real)), mayAsk, refusal)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

bool askAboutTemplateFirst(const QString& templatePath) {
    QString local;
    if (!localPath(templatePath, local)) return true;
    QString refusal;
    const int fd = openTrustedFile(local, true, &refusal);
    if (fd >= 0) ::close(fd);
    if (refusal.isEmpty()) return true;
    writeLog(QStringLiteral("Fehler: ") + refusal);
    showMessage(refusal, msgExclamation);
    return false;
}

} // namespace kivra
