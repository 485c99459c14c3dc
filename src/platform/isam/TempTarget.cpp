#include "platform/isam/TempTarget.h"

#include "platform/isam/ExportWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kivra::isam {

TempTarget::~TempTarget() {
    if (!m_temp.isEmpty()) QFile::remove(m_temp);
}

void TempTarget::create(const QString& target, const QString& suffix) {
    m_target = target;
    const QFileInfo info(target);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                        QStringLiteral("-XXXXXX") + suffix);
    file.setAutoRemove(false);
    if (!file.open())
        throw IsamError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2")
                            .arg(target, file.errorString()));
    m_temp = file.fileName();
    // An export is an ordinary file, readable as any other the user makes.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    file.close();
}

QByteArray TempTarget::tempPathBytes() const {
    return QFile::encodeName(m_temp);
}

void TempTarget::commit() {
    if (std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0)
        throw IsamError(QStringLiteral("Die Datei '%1' kann nicht ersetzt werden: %2")
                            .arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
    m_temp.clear();
}

} // namespace kivra::isam
