#include "platform/variant/comWrittenNames.h"

#include "platform/variant/comTempFiles.h"

#include <QDir>
#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

QString folded(const QString& path) {
    return path.toCaseFolded();
}

// The spelling under which the folder dir lists the entry name reaches: name itself where it is
// listed so, else the listed name equal to it but for case; empty when name reaches nothing.
QString listedSpelling(int dir, const QString& name) {
    const QByteArray bytes = QFile::encodeName(name);
    struct stat st {};
    if (::fstatat(dir, bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return QString();
    DIR* listing = openFolderListing(dir);
    if (!listing) return name;
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(listing, ::closedir);
    QString other;
    while (const dirent* entry = ::readdir(listing)) {
        if (bytes == entry->d_name) return name;
        const QString listed = QFile::decodeName(entry->d_name);
        if (other.isEmpty() && folded(listed) == folded(name)) other = listed;
    }
    return other.isEmpty() ? name : other;
}

// Whether a and b, equal but for case, reach the same entry: walked from the last folder their
// spellings share, one level at a time, by what each folder lists.
bool sameEntry(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('/'));
    const QStringList pb = b.split(QLatin1Char('/'));
    if (pa.size() != pb.size()) return false;
    qsizetype shared = 0;
    while (shared < pa.size() - 1 && pa.at(shared) == pb.at(shared))
        ++shared;
    const QString start = pa.mid(0, shared).join(QLatin1Char('/'));
    int dir = ::open(start.isEmpty() ? "/" : QFile::encodeName(start).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool same = dir >= 0;
    for (qsizetype i = shared; same && i < pa.size(); ++i) {
        const QString one = listedSpelling(dir, pa.at(i));
        same = !one.isEmpty() && one == listedSpelling(dir, pb.at(i));
        if (same && i + 1 < pa.size()) {
            const int next = ::openat(dir, QFile::encodeName(one).constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            dir = next;
            same = dir >= 0;
        }
    }
    if (dir >= 0) ::close(dir);
    return same;
}

} // namespace

void WrittenNames::add(const QString& written) {
    const QString path = QDir::cleanPath(written);
    QStringList& spellings = m_byFolded[folded(path)];
    if (!spellings.contains(path)) spellings.append(path);
}

QString WrittenNames::takenBy(const QString& named) const {
    // "a/b/" and "a//b" name what "a/b" names.
    const QString path = QDir::cleanPath(named);
    const auto found = m_byFolded.constFind(folded(path));
    if (found == m_byFolded.cend()) return QString();
    for (const QString& earlier : found.value())
        if (earlier != path && sameEntry(earlier, path)) return earlier;
    return QString();
}

QString sameNameOnTargetText(const QString& earlier) {
    return QStringLiteral("Auf dem Ziel trägt die eben geschriebene Datei '%1' denselben Namen: Der "
                          "Datenträger unterscheidet Groß- und Kleinschreibung nicht")
        .arg(earlier);
}

} // namespace kivra
