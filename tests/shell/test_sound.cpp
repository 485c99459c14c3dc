#include "CapturedLogs.h"

#include "shell/comSound.h"
#include "support/TestEnv.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <gtest/gtest.h>

using namespace kivra;

TEST(Sound, AvailabilityFollowsTheOutputsAndIsTraced) {
    test::CapturedLogs logs;
    const bool available = comSoundAvailable();
    EXPECT_EQ(available, !QMediaDevices::audioOutputs().isEmpty());
    EXPECT_EQ(logs.trace(),
              QStringList{available ? QStringLiteral("Eine Soundkarte ist installiert!")
                                    : QStringLiteral("Eine Soundkarte ist NICHT installiert!")});
}

TEST(Sound, MissingFileReturnsWithoutPlaying) {
    test::CapturedLogs logs;
    const QString path = test::programFolder() + QStringLiteral("/Sounds/Fertig.wav");
    comSoundPlay(path);
    EXPECT_EQ(logs.trace(),
              QStringList{QStringLiteral("Die Datei '") + path + QStringLiteral("' existiert nicht!")});
}
