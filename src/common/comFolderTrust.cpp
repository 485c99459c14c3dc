#include "common/comFolderTrust.h"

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
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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
    struct stat st {};
    QString names;
};

Writers writersOf(const QString& path) {
    Writers w;
    if (path.trimmed().isEmpty()) return w;
    if (::stat(QFile::encodeName(path).constData(), &w.st) != 0) return w;
    w.found = true;
    QStringList names;
    const uid_t me = ::geteuid();
    if (w.st.st_uid != me && w.st.st_uid != 0) names.append(accountName(w.st.st_uid));
    if (w.st.st_mode & S_IWGRP) {
        const group* gr = ::getgrgid(w.st.st_gid);
        if (groupHoldsAnother(w.st.st_gid, gr)) names.append(groupName(gr, w.st.st_gid));
    }
    if (w.st.st_mode & S_IWOTH) names = QStringList{QStringLiteral("alle Konten")};
    if (names.size() > 1) {
        const QString last = names.takeLast();
        w.names = names.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
    } else if (!names.isEmpty()) {
        w.names = names.first();
    }
    return w;
}

QString absoluteFolder(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString settingKey(const struct stat& st, const QString& folder) {
    const QByteArray id = QByteArray::number(static_cast<qulonglong>(st.st_dev)) + ':' +
                          QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ':' +
                          QFile::encodeName(folder);
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex());
}

// What a yes was given to: the owner, the group and who of them may write.
QString settingValue(const struct stat& st) {
    return QStringLiteral("%1:%2:%3")
        .arg(st.st_uid)
        .arg(st.st_gid)
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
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

bool comFolderTrust(const QString& path, QString* refusal) {
    const Writers w = writersOf(path);
    if (!w.found || w.names.isEmpty()) return true;
    const QString folder = absoluteFolder(path);
    const QString app = QCoreApplication::applicationName();
    const QString key = settingKey(w.st, folder);
    const QString value = settingValue(w.st);
    const QString refused = QStringLiteral("Der Ordner '%1' wird nicht benutzt: Außer Ihnen darf ihn auch "
                                           "ändern: %2. Ihnen haben Sie bei diesem Ordner nicht vertraut.")
                                .arg(folder, w.names);
    if (refusal) *refusal = refused;
    if (GetSetting(app, kSection, key) == value) return true;
    {
        QMutexLocker lock(&refusedMutex);
        if (refusedThisRun().contains(key + value)) return false;
    }
    const bool trusted = askYesNo(
        QStringLiteral(
            "Den Ordner '%1' darf außer Ihnen auch ändern: %2.\r\nWer ihn ändern darf, bestimmt über "
            "die Daten darin mit, was das Programm für Sie tut (Pfade in Berichten, "
            "Datensicherungen und Dokumenten).\r\n\r\nVertrauen Sie bei diesem Ordner allen, die "
            "ihn ändern dürfen?")
            .arg(folder, w.names),
        7);
    if (trusted) {
        SaveSetting(app, kSection, key, value);
        if (refusal) refusal->clear();
        return true;
    }
    QMutexLocker lock(&refusedMutex);
    refusedThisRun().insert(key + value);
    return false;
}

} // namespace kivra
