#pragma once

// Writing a file whole or not at all, the files that must never be a target, and the reason of
// a failed write in the user's words. Below every library that writes a file a user names.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kivra {

// The reason of a failed system call as the program's messages say it: "Der Datenträger ist
// voll", "Keine Berechtigung" ...; never the system's English text.
QString fileErrorReason(int error);

// The mask the user's new files get. Read from the kernel's record, since asking umask() for it
// sets it, for a moment, for every thread.
unsigned userFileMask();
// "Die Datei '<path>' kann nicht geschrieben werden: <reason>."
QString cannotWriteText(const QString& path, int error);

// The files the program holds open (its databases, logs, settings file). Replaced by a write,
// the program would go on with the file taken away and lose what it holds at its end.
void holdFile(const QString& path);
// Undoes one holdFile of the same path.
void releaseFile(const QString& path);
// A list of held files asked at each check, for files whose name changes while they are held.
void addHeldFiles(std::function<QStringList()> source);
// The message refusing target when it is a held file under any name (a link, a hard link, a bind
// mount: the same device and inode), or names one that does not exist yet; empty when it is none.
QString heldFileRefusal(const QString& target);

enum class WriteTarget {
    UserChosen, // a file the user named: a held file, a folder or a write-protected file is refused
    Own         // a file of the program itself (its settings)
};

// The message refusing a file the user named as the target of a write before anything is
// written (the same words ReplacementFile says): a folder, no plain file, a held file or a
// write-protected one, and a new file whose folder is missing or whose name is too long; empty
// when the target may be written. For writers that change their target in place (a database the
// export fills).
QString userTargetRefusal(const QString& target);

// A file written beside the file a target names (a symbolic link stays one: the file it names
// is replaced) and moved over it in one step once whole. The temporary is locked while this
// object holds it, so that a later run removes it only when its program died; it is removed
// when the object goes without a commit. Every failure says its reason in error().
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Reserves the temporary, its name ending in suffix (for libraries that insist on one); a
    // replaced file's rights are kept, a new one gets the user's usual rights.
    bool create(const QString& target, const QString& suffix = QString(),
                WriteTarget kind = WriteTarget::UserChosen);
    // The temporary's name, for writers that open it themselves.
    QString tempPath() const;
    QByteArray tempPathBytes() const { return m_temp; }
    // The file that commit replaces (the target with its links followed).
    const QString& finalPath() const { return m_final; }
    // Appends all of bytes to the temporary through its descriptor.
    bool write(const QByteArray& bytes);
    // Syncs the temporary to the disk and renames it over the final file. On failure the
    // temporary is removed and the target stays as it was.
    bool commit();
    // Removes the temporary.
    void discard();
    const QString& error() const { return m_error; }

private:
    bool fail(int error);

    QString m_target; // as the user named it, for messages
    QString m_final;
    QByteArray m_temp;
    int m_fd = -1;
    QString m_error;
};

// Replaces the file path names by bytes, whole, or leaves it as it was and returns false with the
// reason (naming the file) in error.
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    WriteTarget kind = WriteTarget::UserChosen);

} // namespace kivra
