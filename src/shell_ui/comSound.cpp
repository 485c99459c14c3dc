#include "shell_ui/comSound.h"

#include "common/comFileHandling.h"
#include "common/comLogFile.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace kivra {

bool comSoundAvailable() {
    const bool available = !QMediaDevices::audioOutputs().isEmpty();
    writeTrace(QStringLiteral("Eine Soundkarte ist ") + (available ? QString() : QStringLiteral("NICHT ")) +
               QStringLiteral("installiert!"));
    return available;
}

void comSoundPlay(const QString& path) {
    if (!FileExists(path)) return;
    // The effect must outlive this call: it deletes itself once it has stopped playing or
    // failed to load, and belongs to the application so a sound still playing at exit is freed.
    auto* effect = new QSoundEffect(QCoreApplication::instance());
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying() && effect->status() != QSoundEffect::Loading) effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error) effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    effect->play();
    const int rc = effect->status() == QSoundEffect::Error ? 0 : 1;
    writeTrace(QStringLiteral("Die Sounddatei '") + path + QStringLiteral("' wurde gespielt. (rc = ") +
               QString::number(rc) + QStringLiteral(")"));
}

} // namespace kivra
