#pragma once

#include <QString>

namespace kivra {

// True when the system offers at least one audio output; traces the answer.
bool comSoundAvailable();

// Starts playing a wave file and returns at once; a missing file plays nothing.
void comSoundPlay(const QString& path);

} // namespace kivra
