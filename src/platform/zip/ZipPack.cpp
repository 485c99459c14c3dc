// Packing: each file read through a descriptor of its own, the archive written into a file of
// its own.

#include "platform/zip/FolderWalk.h"
#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipShared.h"

#include "platform/variant/comFileSystemKinds.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zip.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra::zip {

using namespace detail;

int openListedFile(const QString& folder, const QString& relative, struct stat* opened) {
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (part == QLatin1String("..")) {
            errno = EINVAL;
            return -1;
        }
    const FolderWalk walk(folder);
    if (!walk.ok()) {
        errno = walk.error();
        return -1;
    }
    return walk.openFile(relative, opened);
}

int openEntry(const FileEntry& file, struct stat* st) {
    if (file.walk) return file.walk->openFile(file.name, st, &file.folder);
    // The entry's name is its path below the folder walked; an entry named otherwise is opened in
    // its own folder.
    if (file.path.endsWith(QLatin1Char('/') + file.name))
        return openListedFile(file.path.left(file.path.size() - file.name.size() - 1), file.name, st);
    const QFileInfo info(file.path);
    return openListedFile(info.absolutePath(), info.fileName(), st);
}

namespace {

// Moves a descriptor as libzip asks a source to (its seek arguments in data); 0, or -1 with
// error set.
zip_int64_t seekDescriptor(int fd, void* data, zip_uint64_t length, zip_error_t* error) {
    struct stat st {};
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || ::fstat(fd, &st) != 0) {
        zip_error_set(error, ZIP_ER_SEEK, errno);
        return -1;
    }
    const zip_int64_t to = zip_source_seek_compute_offset(
        static_cast<zip_uint64_t>(at), static_cast<zip_uint64_t>(st.st_size), data, length, error);
    if (to < 0) return -1;
    if (::lseek(fd, static_cast<off_t>(to), SEEK_SET) < 0) {
        zip_error_set(error, ZIP_ER_SEEK, errno);
        return -1;
    }
    return 0;
}

// The first file that could not be packed, and why; libzip itself says no more than that one
// failed.
struct PackFailure {
    QString path;
    QString reason;
    void note(const QString& file, const QString& why) {
        if (path.isEmpty()) {
            path = file;
            reason = why;
        }
    }
};

// One file to pack, read through a descriptor opened only when libzip reads it (a folder of
// thousands of files would otherwise hold thousands of descriptors) and by a walk that follows
// no link but the user's own: a name swapped for a link after the listing packs nothing it
// leads to. A file whose opens find two different files is refused.
struct FileSource {
    FileEntry entry;
    QString path;
    PackFailure* failure = nullptr;
    int fd = -1;
    bool seen = false;
    struct stat st {};
    // The file's permission bits where its file system keeps modes, else -1.
    int mode = -1;
    zip_error_t error{};

    bool open() {
        struct stat now {};
        const int opened = openEntry(entry, &now);
        if (opened < 0) {
            const int why = errno;
            failure->note(path, why == ELOOP ? QStringLiteral("eine Verknüpfung eines anderen Kontos")
                                : why == EXDEV
                                    ? QStringLiteral("ihr Ordner wurde während der Sicherung ausgetauscht")
                                    : systemReason(why));
            zip_error_set(&error, ZIP_ER_OPEN, why);
            return false;
        }
        if (seen && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
            ::close(opened);
            failure->note(path, QStringLiteral("sie wurde während der Sicherung ausgetauscht"));
            zip_error_set(&error, ZIP_ER_CHANGED, 0);
            return false;
        }
        fd = opened;
        st = now;
        mode = heldMode(opened, now);
        seen = true;
        return true;
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // The file's facts, from the open descriptor, or from one opened for the question.
    bool facts() {
        if (fd >= 0 || seen) return true;
        if (!open()) return false;
        close();
        return true;
    }
};

zip_int64_t fileSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<FileSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return s->fd >= 0 || s->open() ? 0 : -1;
    case ZIP_SOURCE_READ: {
        ssize_t n = 0;
        do
            n = ::read(s->fd, data, static_cast<size_t>(std::min<zip_uint64_t>(length, SSIZE_MAX)));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            s->failure->note(s->path, systemReason(errno));
            zip_error_set(&s->error, ZIP_ER_READ, errno);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* out = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &s->error);
        if (!out || !s->facts()) return -1;
        zip_stat_init(out);
        out->size = static_cast<zip_uint64_t>(s->st.st_size);
        out->mtime = s->st.st_mtime;
        out->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* out = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, length, &s->error);
        if (!out || !s->facts()) return -1;
        out->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        // A file from a stick holds no mode (it shows 0755 or 0777, every letter a program): it is
        // entered as from a system without modes, and comes back as a new file would be made.
        out->host_system = s->mode >= 0 ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS;
        out->external_file_attributes =
            s->mode >= 0 ? ((static_cast<zip_uint32_t>(s->st.st_mode) & 0xffff) << 16) : 0;
        return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_SEEK:
        return seekDescriptor(s->fd, data, length, &s->error);
    case ZIP_SOURCE_TELL:
        return ::lseek(s->fd, 0, SEEK_CUR);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        s->close();
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive being written: a file this program made itself (O_EXCL, the user's usual mode
// set on its descriptor) beside the archive's name, put at that name only when whole. Over a
// placeholder it takes the name only while the name still holds the placeholder first seen, the
// user's own empty file, held open from the start (in one step where the file system exchanges
// names, by a checked rename on a stick that refuses the exchange); libzip's own temporary took
// the rights of whatever stood at the name, another account's file too.
struct ArchiveTarget {
    int dir = -1;
    QByteArray name;
    QByteArray temporary;
    int fd = -1;
    bool placeholder = false;
    // The placeholder, held open while the archive is written: its number stands while it is.
    int held = -1;
    QString failure;
    zip_error_t error{};

    bool fail(int code, int system, const QString& why) {
        if (failure.isEmpty()) failure = why;
        zip_error_set(&error, code, system);
        return false;
    }
    bool begin() {
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            // The shape of libzip's own temporaries, which the leftover sweep of backups knows.
            QByteArray candidate = name + '.';
            for (int i = 0; i < 6; ++i)
                candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
            fd = createPrivateFileAt(dir, candidate.constData(), O_RDWR, newFileRightsAt(dir));
            if (fd >= 0)
                temporary = candidate;
            else if (errno != EEXIST)
                return fail(ZIP_ER_TMPOPEN, errno, systemReason(errno));
        }
        if (fd < 0) return fail(ZIP_ER_TMPOPEN, EEXIST, systemReason(EEXIST));
        return true;
    }
    bool ownTemporary() const {
        struct stat held {};
        struct stat named {};
        return fd >= 0 && ::fstat(fd, &held) == 0 &&
               ::fstatat(dir, temporary.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }
    bool commit() {
        if (::fsync(fd) != 0) return fail(ZIP_ER_WRITE, errno, systemReason(errno));
        if (!ownTemporary()) return fail(ZIP_ER_RENAME, 0, QStringLiteral("die Datei wurde ausgetauscht"));
        if (placeholder) {
            if (!renameOverHeld(dir, temporary.constData(), dir, name.constData(), held)) {
                // What stands there now stays; the archive goes with the rollback.
                if (errno == EEXIST)
                    return fail(ZIP_ER_EXISTS, 0,
                                QStringLiteral("an seiner Stelle steht nicht mehr die leere Datei "
                                               "dieses Programms"));
                return fail(ZIP_ER_RENAME, errno, systemReason(errno));
            }
        } else if (!renameNoReplace(dir, temporary.constData(), dir, name.constData())) {
            return fail(ZIP_ER_RENAME, errno, systemReason(errno));
        }
        temporary.clear();
        ::fsync(dir);
        ::close(fd);
        fd = -1;
        return true;
    }
    void rollback() {
        if (!temporary.isEmpty() && ownTemporary()) ::unlinkat(dir, temporary.constData(), 0);
        temporary.clear();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

zip_int64_t archiveTarget(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* t = static_cast<ArchiveTarget*>(state);
    switch (command) {
    case ZIP_SOURCE_STAT:
        // A new archive: nothing to read.
        zip_error_set(&t->error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_BEGIN_WRITE:
        return t->begin() ? 0 : -1;
    case ZIP_SOURCE_WRITE:
        if (!writeAll(t->fd, static_cast<const char*>(data), static_cast<size_t>(length))) {
            t->fail(ZIP_ER_WRITE, errno, systemReason(errno));
            return -1;
        }
        return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE:
        return seekDescriptor(t->fd, data, length, &t->error);
    case ZIP_SOURCE_TELL_WRITE:
        return ::lseek(t->fd, 0, SEEK_CUR);
    case ZIP_SOURCE_COMMIT_WRITE:
        return t->commit() ? 0 : -1;
    case ZIP_SOURCE_ROLLBACK_WRITE:
        t->rollback();
        return 0;
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&t->error, data, length);
    case ZIP_SOURCE_FREE:
        t->rollback();
        if (t->held >= 0) ::close(t->held);
        if (t->dir >= 0) ::close(t->dir);
        zip_error_fini(&t->error);
        delete t;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&t->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

PackResult pack(const QString& archive, const QList<FileEntry>& files, int level, const Progress& progress,
                bool overPlaceholder, const std::atomic<bool>* stop) {
    PackResult result;
    if (files.isEmpty()) return result;
    const auto stopped = [stop, &result, &archive] {
        if (!stop || !stop->load()) return false;
        result.error =
            QStringLiteral("Das Archiv '") + archive + QStringLiteral("' wurde nicht fertig: abgebrochen.");
        return true;
    };
    if (stopped()) return result;
    const auto cannotCreate = [&](const QString& why) {
        result.error =
            QStringLiteral("Das Archiv '") + archive + QStringLiteral("' kann nicht angelegt werden: ") + why;
        return result;
    };
    // Each entry's compressor takes a few hundred kilobytes and gives them back; trimmed off the
    // heap every time, they came back as fresh pages to be faulted in and zeroed, which doubled
    // the time of a folder of small files. The heap keeps them while the archive is written.
    keepHeapTop();
    const QFileInfo where(archive);
    auto* target = new ArchiveTarget;
    zip_error_init(&target->error);
    target->name = QFile::encodeName(where.fileName());
    target->dir =
        ::open(QFile::encodeName(where.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    bool named = false;
    if (target->dir >= 0 && overPlaceholder) {
        // Held open from here on (never a pipe waited on, never a link followed): the archive
        // takes the name only while it still holds this file.
        target->held =
            ::openat(target->dir, target->name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        named = target->held >= 0 && ::fstat(target->held, &st) == 0;
    } else if (target->dir >= 0) {
        named = ::fstatat(target->dir, target->name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    const int lookError = errno;
    QString refusal;
    if (target->dir < 0)
        refusal = systemReason(lookError);
    else if (overPlaceholder && (!named || !S_ISREG(st.st_mode) || st.st_size != 0 ||
                                 !showsOwnedByUser(target->held, st) || st.st_nlink != 1))
        refusal = libzipReason(ZIP_ER_EXISTS);
    else if (!overPlaceholder && named)
        refusal = libzipReason(ZIP_ER_EXISTS);
    target->placeholder = overPlaceholder;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out =
        refusal.isEmpty() ? zip_source_function_create(archiveTarget, target, &error) : nullptr;
    zip_t* za = out ? zip_open_from_source(out, ZIP_CREATE | ZIP_EXCL, &error) : nullptr;
    if (!za) {
        if (refusal.isEmpty()) refusal = zipReason(&error);
        zip_error_fini(&error);
        if (out)
            zip_source_free(out);
        else
            archiveTarget(target, nullptr, 0, ZIP_SOURCE_FREE);
        return cannotCreate(refusal);
    }
    zip_error_fini(&error);
    PackFailure failure;
    ProgressState state{&progress};
    zip_register_progress_callback_with_state(za, 0.005, onLibzipProgress, nullptr, &state);
    if (stop)
        zip_register_cancel_callback_with_state(
            za,
            [](zip_t*, void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            nullptr, const_cast<std::atomic<bool>*>(stop));
    for (const FileEntry& f : files) {
        auto* file = new FileSource;
        zip_error_init(&file->error);
        file->path = f.path;
        file->failure = &failure;
        file->entry = f;
        zip_error_t sourceError;
        zip_error_init(&sourceError);
        zip_source_t* source = zip_source_function_create(fileSource, file, &sourceError);
        if (!source) fileSource(file, nullptr, 0, ZIP_SOURCE_FREE);
        zip_int64_t index = -1;
        if (source) {
            index = zip_file_add(za, f.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) zip_source_free(source);
        }
        if (index < 0 || zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                                  static_cast<zip_uint32_t>(level)) != 0) {
            result.error = QStringLiteral("Die Datei '") + f.path +
                           QStringLiteral("' kann nicht gepackt werden: ") +
                           (source ? zipReason(zip_get_error(za)) : zipReason(&sourceError));
            zip_error_fini(&sourceError);
            zip_discard(za);
            return result;
        }
        zip_error_fini(&sourceError);
    }
    state.report(0);
    if (zip_close(za) != 0) {
        if (stopped()) {
            zip_discard(za);
            return result;
        }
        if (!failure.path.isEmpty())
            result.error = QStringLiteral("Die Datei '") + failure.path +
                           QStringLiteral("' kann nicht gelesen werden: ") + failure.reason;
        else
            result.error = QStringLiteral("Das Archiv '") + archive +
                           QStringLiteral("' kann nicht geschrieben werden: ") +
                           (target->failure.isEmpty() ? zipReason(zip_get_error(za)) : target->failure);
        zip_discard(za);
        return result;
    }
    state.report(100);
    result.files = files.size();
    return result;
}

} // namespace kivra::zip
