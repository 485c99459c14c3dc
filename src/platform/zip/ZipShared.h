#pragma once

// What the reading and the writing of archives share, inside this library only.

#include "platform/variant/comWholeFile.h"
#include "platform/zip/ZipArchive.h"

#include <QString>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace kivra::zip::detail {

inline QString systemReason(int error) {
    return fileErrorReason(error);
}

// libzip's failure in the user's words: the system's reason where the system refused, a German
// text for the archive's own faults; libzip's English text only for what it alone knows.
inline QString zipReason(zip_error_t* error) {
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return fileErrorReason(zip_error_code_system(error));
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("Die Datei ist kein Zip-Archiv");
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("Das Archiv ist beschädigt");
    case ZIP_ER_CRC:
        return QStringLiteral("Die Prüfsumme stimmt nicht");
    case ZIP_ER_MEMORY:
        return fileErrorReason(ENOMEM);
    case ZIP_ER_NOENT:
        return fileErrorReason(ENOENT);
    case ZIP_ER_EXISTS:
        return fileErrorReason(EEXIST);
    case ZIP_ER_RDONLY:
        return fileErrorReason(EROFS);
    default:
        return QString::fromUtf8(zip_error_strerror(error));
    }
}

inline QString libzipReason(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = zipReason(&error);
    zip_error_fini(&error);
    return text;
}

// Calls the progress only when the percent changed.
struct ProgressState {
    const Progress* progress = nullptr;
    int last = -1;
    void report(int percent) {
        percent = std::clamp(percent, 0, 100);
        if (!progress || !*progress || percent == last) return;
        last = percent;
        (*progress)(percent);
    }
};

inline void onLibzipProgress(zip_t*, double done, void* state) {
    static_cast<ProgressState*>(state)->report(static_cast<int>(done * 100.0));
}

inline bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Setting the trim threshold pins glibc's mmap threshold at its 128 KB start, where each entry's
// compressor (a few hundred kilobytes) would be mapped and unmapped anew: it is raised with it, so
// the compressor's memory comes from the heap the trim threshold keeps. Set once for the process.
inline void keepHeapTop() {
    static const bool once = [] {
        const bool trim = ::mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024) == 1;
        const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024) == 1;
        return trim && mapped;
    }();
    (void)once;
}

} // namespace kivra::zip::detail
