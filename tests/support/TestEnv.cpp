#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kivra::test {

namespace detail {
QString gProgramFolder, gDataFolder, gConfigFolder;
}

QString programFolder() {
    return detail::gProgramFolder;
}
QString dataFolder() {
    return detail::gDataFolder;
}
QString configFolder() {
    return detail::gConfigFolder;
}

QList<QUrl>& openedUrls() {
    static QList<QUrl> urls;
    return urls;
}

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

namespace {
QList<void (*)()>& beforeApplicationSteps() {
    static QList<void (*)()> steps;
    return steps;
}
} // namespace

BeforeApplication::BeforeApplication(void (*step)()) {
    beforeApplicationSteps().append(step);
}

void runBeforeApplication() {
    for (void (*step)() : beforeApplicationSteps())
        step();
}

} // namespace kivra::test
