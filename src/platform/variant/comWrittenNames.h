#pragma once

// The files one run (a copy set, an unpacked archive) put in place, to tell when a later file of
// the run would land on one of them under another spelling. A case-blind file system (FAT, exFAT,
// through the kernel or FUSE alike) keeps one file for "Brief.doc" and "brief.doc", and puts
// "fotos/b.jpg" into the folder "Fotos": a second file of such a name would replace the first.
// Told by what the folders list, never by inode numbers, which a FUSE stick hands out anew for
// each spelling.

#include <QHash>
#include <QString>
#include <QStringList>

namespace kivra {

class WrittenNames {
public:
    // A file the run put at path (absolute, "/" between folders).
    void add(const QString& path);
    // The path of a file the run put in place that path, spelt otherwise, names on the disk now;
    // empty when none, and where the file system keeps the two spellings apart.
    QString takenBy(const QString& path) const;

private:
    QHash<QString, QStringList> m_byFolded;
};

// "Auf dem Ziel trägt die eben geschriebene Datei '<earlier>' denselben Namen: Der Datenträger
// unterscheidet Groß- und Kleinschreibung nicht." The reason a file of a run was not put over
// earlier, the file the same run wrote there.
QString sameNameOnTargetText(const QString& earlier);

} // namespace kivra
