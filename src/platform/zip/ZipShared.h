#pragma once

// What the reading and the writing of archives share, inside this library only.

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
    return QString::fromLocal8Bit(std::strerror(error));
}

inline QString libzipReason(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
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

inline void keepHeapTop() {
    static const bool once = [] { return ::mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024) == 1; }();
    (void)once;
}

} // namespace kivra::zip::detail
