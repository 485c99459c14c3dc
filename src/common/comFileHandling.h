#pragma once

#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/variant/comWholeFile.h"
#include "platform/variant/comWrittenNames.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QWidget;

namespace kivra {

// File and folder operations of the whole program. They catch the system's errors, log them
// and return a neutral result; only FileCopy passes its error on. Paths may use "\" or "/";
// stored Windows paths (a drive "C:..." or a network share "\\server\...") and names holding
// control characters name nothing here.

// The path as this system names it ("\" turned into "/"); false with the runtime error (52 a
// bad name, 76 a Windows drive or share) when the text cannot name a file here.
bool localPath(const QString& path, QString& local, RuntimeError* error = nullptr);
// A path that names its file by itself, not inside one of the program's folders: one from the
// root of this system, or a stored Windows path with its drive ("C:\...", reported missing).
bool isFullPath(const QString& path);

// A regular file (links followed). A blank path is false silently; a missing file traces
// "Die Datei '<path>' existiert nicht!".
bool FileExists(const QString& path);
// An existing file or folder.
bool PathExists(const QString& path);
// Whether both paths name one file on the disk (links followed); false when either is missing.
bool sameFileOnDisk(const QString& a, const QString& b);
// Creates every missing folder of the path; false when one cannot be made, for an unexpanded
// placeholder ("[Kartei]\...") and for a Windows path.
bool MakePath(const QString& path);
// Deletes a file; logs the deletion, traces an error and with showError shows it.
void FileDelete(const QString& path, bool showError);
// Copies a file, replacing the target, keeping the source's modification time. The copy is
// written beside the target and renamed over it, so a failure leaves an old target whole.
// Throws RuntimeException.
void FileCopy(const QString& source, const QString& target);
// FileCopy from a file already open (borrowed, read from its current position): for a source
// opened without following another account's link. The copy gets the source's rights less
// modeMask through its descriptor before it takes its name, so that it is never wider than it
// ends up, whatever name it is later reached by.
void FileCopyOpened(int source, const QString& sourceName, const QString& target, unsigned modeMask = 0);
// FileCopyOpened for a command's file copy, which may take minutes (gigabytes, a slow stick's
// sync): the copy runs beside the window (comRunBeside) while the calling thread gives the
// windows their turns through turn, which answers whether the command was stopped. A stop looked
// at between two chunks of the file's bytes ends the copy there: its hidden temporary is
// removed, the target stays as it was, and the answer is false. Once the bytes are all there
// the copy is past stopping (its rights, times, sync and rename run to their end) and the
// answer is true, as it is for a copy no stop reached. The log line is written on the calling
// thread. Throws RuntimeException.
bool FileCopyOpenedBeside(int source, const QString& sourceName, const QString& target,
                          const std::function<bool()>& turn, unsigned modeMask = 0);
// The files of a copy set, each whole or old as FileCopyOpenedBeside leaves it, with the waits
// for the disk shared: a small file is copied on the calling thread, where it takes a moment, and
// waits under its hidden name (locked, its bytes on their way to the disk) until a batch of them
// is synced and placed beside the window, its folder synced once for the batch. A big file goes
// beside the window on its own (FileCopyOpenedBeside), after the batch before it. A stop asked
// while a batch is placed does not stop it (its copies are whole), but the next file is not
// begun. A program killed meanwhile leaves each target as it was or whole, and the hidden files
// to the next run's sweep.
class FileCopySet {
public:
    // A file of fewer bytes (and fewer than a chunk, see FileCopyChunks) is small.
    static constexpr qint64 smallFileBytes = 4 << 20;
    // A batch ends at its bytes or its time; at most so many files (as many descriptors as the
    // process may spare now) where the files are tiny.
    static qsizetype maxWaitingFiles();
    static constexpr qint64 maxWaitingBytes = 32 << 20;
    static constexpr qint64 maxWaitingMs = 250;

    // turn: the windows' turn while a file or batch is on its way, true once the command stopped.
    explicit FileCopySet(std::function<bool()> turn);
    // Places what waits; failures go to onFailed as in finish().
    ~FileCopySet();
    FileCopySet(const FileCopySet&) = delete;
    FileCopySet& operator=(const FileCopySet&) = delete;

    // As FileCopyOpenedBeside (the log line written here): true when the file was copied whole or
    // waits to be placed, false when a stop came before it was whole or before it was begun.
    // Throws RuntimeException for the file itself.
    bool copy(int source, const QString& sourceName, const QString& target, unsigned modeMask = 0);
    // Places every copy that waits; false when a stop was asked in the set's turns so far.
    bool finish();
    // The file this set placed that target names under another spelling (a case-blind stick);
    // empty when none. A copy over it is refused, in copy() or when it would be placed.
    QString placedUnder(const QString& target) const { return m_placed.takenBy(target); }
    // A file found up to date at target, left as it is: it stands for its source on the target
    // as much as one this set copied, and no file of another spelling goes over it.
    void keep(const QString& target) { m_placed.add(target); }
    // Told, on the calling thread, of a waiting copy that could not be placed (its target as it
    // was): the name given to copy() and why.
    std::function<void(const QString& sourceName, const RuntimeError& error)> onFailed;

private:
    // Throws the reason a copy may not take target: a file the set placed has that name there.
    void refuseSameName(const QString& target) const;

    struct Waiting;
    std::function<bool()> m_turn;
    qsizetype m_maxFiles;
    // What each target folder gives its files, looked at once.
    QHash<QByteArray, FolderRights> m_folders;
    QList<Waiting> m_waiting;
    // The targets placed so far, as the set named them.
    WrittenNames m_placed;
    qint64 m_bytes = 0;
    QElapsedTimer m_since;
    bool m_stopped = false;
};

// How a copy moves its bytes: that many between two looks at its stop, and passed (when set,
// by tests that follow a copy chunk by chunk) told on the copying thread after each chunk, and
// after each small file of a FileCopySet (a file of fewer bytes than one chunk counts as small
// whatever smallFileBytes says).
struct FileCopyChunks {
    qint64 bytes = 4 << 20;
    std::function<void()> passed;
};
FileCopyChunks& fileCopyChunks();
// Copies one file; an existing target is overwritten with mode 2, kept with mode 3 (false),
// else the user is asked. True only when the copy succeeded.
bool FileCopyOne(const QString& source, const QString& target, int mode);

// Copies the files (and with subfolders the folders) matching a wildcard pattern ("*" "?",
// case-insensitive, "*.*" also matching names without a dot) into a folder; see the flags of
// FilesCopy in the source. Returns 0 when everything was copied, else the runtime number of
// the first failure.
//
// Both copies copy each file beside the window (FileCopyOpenedBeside), give the windows their
// turns meanwhile and after each file, and take the running command's stop there: the files
// copied whole so far stay, the one under way is dropped (its target as it was), the rest are
// not begun. tally (optional) tells how many files were copied whole and whether a stop ended
// the copy.
// The error of a file not copied over earlier, a file the same run wrote under a name the
// target keeps as the same (sameNameOnTargetText).
RuntimeError sameNameError(const QString& earlier);

struct FilesCopyTally {
    qint32 copied = 0;
    bool stopped = false;
};
qint32 FilesCopy(const QString& source, const QString& target, bool withSubfolders, qint32 mode,
                 FilesCopyTally* tally = nullptr);
// Copies the files of a pattern that are missing in the target or older there; with recurse the
// same for every folder below, into the matching folders below the target. progressBox (any
// widget with a "text" property) shows the percentage. Returns the number of files not copied
// (an uncreatable target or unlistable source counts one).
qint32 FilesCopyChanged(const QString& source, const QString& target, bool recurse, QWidget* progressBox,
                        qint32 total, qint32 index, FilesCopyTally* tally = nullptr);
// The folder itself (when the list is empty) and every folder below it: the direct subfolders
// of a folder first, then the folders below each of them in turn. Links are not followed.
void collectFolders(const QString& folder, QStringList& list);
// The names of the folder's subfolders in listing order (a separator is appended to folder).
qint32 listSubfolders(QString& folder, QStringList& names);
// The number of ordinary files (regular, not hidden) directly in the folder.
qint32 countFolderFiles(const QString& folder);

// Logs a folder a backup left out, and why.
void logFolderLeftOut(const QString& path, const QString& why);

// True when the name matches the wildcard pattern as the program's patterns always matched. A
// pattern names the user's files: the program's own temporaries match none.
bool matchesFilePattern(const QString& name, const QString& pattern);

// The beginning of the names of the compaction's temporaries beside the database.
inline constexpr char kCompactTempPrefix[] = ".komprimiert_";
// Whether a file name is one of the program's temporaries: a locked temporary, or one the
// compaction writes beside the database (with the engine's journal of it). Backups leave them out.
bool isProgramTemporary(const QString& name);

// The whole text of a file: UTF-8 when its bytes are valid UTF-8, else Windows-1252. With
// variables every line has its placeholders filled and ends with CR LF.
QString FileContent(const QString& path);
QString FileContent(const QString& path, const QList<TemplateVariable>& variables);

// Reads bytes (each a Windows-1252 character) at the file's position: length -1 reads a line
// end, stopAtLineEnd stops before one, otherwise exactly length bytes; NULs are skipped and
// the end of the file ends every read.
QString FileRead(QIODevice& file, int length, bool stopAtLineEnd, bool trim);

// The file dialogs. filter: "description|patterns|description|patterns" with patterns as
// "*.htm;*.html". Owner is ownerWindow or kivMain. They leave the current folder as it was.
QString FileOpen(const QString& filter, const QString& title, const QString& initialFolder,
                 const QString& fileName, QWidget* ownerWindow, bool mustExist, bool multiSelect = false);
// Appends the chosen filter's extension when the name lacks one, then asks before creating a
// new file and, with confirmOverwrite, before replacing an existing one.
QString FileSave(const QString& filter, const QString& title, const QString& initialFolder,
                 const QString& fileName, QWidget* ownerWindow, bool confirmOverwrite);

// The text ending with two NUL characters.
void terminateDoubleNull(QString& text);
// The text before its first NUL, trailing blanks removed.
QString cutAtNull(const QString& text);

} // namespace kivra
