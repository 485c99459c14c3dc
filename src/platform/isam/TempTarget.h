#pragma once

#include "platform/variant/comWholeFile.h"

#include <QString>

namespace kivra::isam {

// A file that is written by name beside the target and that replaces the target once whole
// (the program's one way of replacing a file, with IsamError for the export's messages). A
// target that is a symbolic link stays one: the file it names is replaced. A file the program
// holds open, a target marked write-protected, a folder or any other file that is no plain file
// is refused before anything is written. The name ends in the target's suffix, which the
// libraries want to see.
class TempTarget {
public:
    // Reserves a new empty file beside the file target names; IsamError when the target is
    // refused or its folder cannot take a new file.
    void create(const QString& target, const QString& suffix);
    QString tempPath() const { return m_file.tempPath(); }
    QByteArray tempPathBytes() const { return m_file.tempPathBytes(); }
    // Flushes the temporary file to the disk and moves it over the file the target names in one
    // step; IsamError (the temporary file is removed, the target kept) when either fails.
    void commit();

private:
    ReplacementFile m_file; // removes a temporary file that was never committed
};

} // namespace kivra::isam
