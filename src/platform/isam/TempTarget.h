#pragma once

#include "platform/variant/comWholeFile.h"

#include <QString>

namespace kivra::isam {

// A file that is written beside the target, through the descriptor that made it, and that
// replaces the target once whole (the program's one way of replacing a file, with IsamError for
// the export's messages; see ReplacementFile). A target that is a symbolic link of the user's
// stays one: the file it names is replaced; another account's link is refused. A file the program
// holds open, a target marked write-protected, a folder or any other file that is no plain file
// is refused before anything is written. The name ends in the target's suffix, which the
// libraries want to see.
class TempTarget {
public:
    // Reserves a new empty file beside the file target names; IsamError when the target is
    // refused or its folder cannot take a new file.
    void create(const QString& target, const QString& suffix);
    // The temporary's descriptor (kept by this object) and, for a library that opens a name, the
    // process's own view of it.
    int descriptor() const { return m_file.descriptor(); }
    QByteArray descriptorPath() const { return m_file.descriptorPath(); }
    // The temporary's name: shapelib derives the names it opens from it.
    QString tempPath() const { return m_file.tempPath(); }
    // The file commit replaces (the target with its links followed).
    const QString& finalPath() const { return m_file.finalPath(); }
    // After commit: how the file was saved when not in the usual way; else empty.
    const QString& notice() const { return m_file.notice(); }
    // Flushes the temporary file to the disk and moves it over the file the target names in one
    // step; IsamError (the temporary file is removed, the target kept) when either fails.
    void commit();

private:
    ReplacementFile m_file; // removes a temporary file that was never committed
};

} // namespace kivra::isam
