/*
 * Creates files and folders below the test's data folder, with any missing parent folders, and
 * reads or sets modification times in whole seconds, so tests of file routines can start from
 * known files and dates.
 */
#pragma once

#include "support/TestEnv.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace kivra::test {

// Small helpers to lay out files in the test's data folder.
inline QString dataPath(const QString& relative) {
    return dataFolder() + QLatin1Char('/') + relative;
}

inline QString makeFile(const QString& relative, const QByteArray& content = "x") {
    const QString path = dataPath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFileBytes(path, content);
    return path;
}

inline QString makeFolder(const QString& relative) {
    const QString path = dataPath(relative);
    QDir().mkpath(path);
    return path;
}

inline qint64 modifiedSecs(const QString& path) {
    struct stat st {};
    // A missing file gives -1 instead of a failure.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return st.st_mtim.tv_sec;
}

// The file must be open to get a new time; ReadWrite keeps its content.
inline void setModified(const QString& path, qint64 secs) {
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime);
}

} // namespace kivra::test
