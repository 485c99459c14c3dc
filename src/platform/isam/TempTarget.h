#pragma once

#include <QString>

namespace kivra::isam {

// A file that is written by name beside the target and that replaces the target once whole.
// A target that is a symbolic link stays one: the file it names is replaced. A target marked
// write-protected, a folder or any other file that is no plain file is refused before anything is
// written. The name ends in the target's suffix, which the libraries want to see.
class TempTarget {
public:
    TempTarget() = default;
    TempTarget(const TempTarget&) = delete;
    TempTarget& operator=(const TempTarget&) = delete;
    // Removes a temporary file that was never committed.
    ~TempTarget();
    // Reserves a new empty file beside the file target names; IsamError when the target is
    // write-protected or its folder cannot take a new file.
    void create(const QString& target, const QString& suffix);
    QString tempPath() const { return m_temp; }
    QByteArray tempPathBytes() const;
    // Flushes the temporary file to the disk and moves it over the file the target names in one
    // step; IsamError (the temporary file is removed, the target kept) when either fails.
    void commit();

private:
    QString m_target; // as the user named it, for messages
    QString m_final;  // the file replaced: the target with its links followed
    QString m_temp;
};

} // namespace kivra::isam
