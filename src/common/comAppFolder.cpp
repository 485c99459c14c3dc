#include "common/comAppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kivra {

namespace {
QString& overrideSlot() {
    static QString folder;
    return folder;
}
} // namespace

QString programFolder() {
    if (!overrideSlot().isEmpty()) return overrideSlot();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) {
    overrideSlot() = QDir::cleanPath(folder);
}

QString logFolder() {
    const QString folder = programFolder();
    const QFileInfo info(folder);
    if (info.isDir() && info.isWritable()) return folder;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty()) state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString fallback = state + QStringLiteral("/kivra");
    QDir().mkpath(fallback);
    return fallback;
}

} // namespace kivra
