/*
 * Checks the sound functions through the trace lines they write, since a test cannot hear the
 * result; each LogCapture is set up before the call so that it catches the line.
 */
#include "support/LogCapture.h"

#include "shell_ui/comSound.h"
#include "support/TestEnv.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <gtest/gtest.h>

using namespace kivra;

TEST(Sound, AvailabilityFollowsTheOutputsAndIsTraced) {
    test::LogCapture logs;
    const bool available = comSoundAvailable();
    // The expected value is asked from Qt at run time, so the test holds on machines with and
    // without an audio output.
    EXPECT_EQ(available, !QMediaDevices::audioOutputs().isEmpty());
    EXPECT_EQ(logs.trace(),
              QStringList{available ? QStringLiteral("Eine Soundkarte ist installiert!")
                                    : QStringLiteral("Eine Soundkarte ist NICHT installiert!")});
}

TEST(Sound, MissingFileReturnsWithoutPlaying) {
    test::LogCapture logs;
    const QString path = test::programFolder() + QStringLiteral("/Sounds/Fertig.wav");
    comSoundPlay(path);
    EXPECT_EQ(logs.trace(),
              QStringList{QStringLiteral("Die Datei '") + path + QStringLiteral("' existiert nicht!")});
}

TEST(Sound, ExistingFileIsHandedToTheDeviceAndTraced) {
    test::LogCapture logs;
    const QString path = QStringLiteral(KIVRA_SOURCE_DIR "/resources/sounds/Fertig.wav");
    comSoundPlay(path);
    const QStringList trace = logs.trace();
    ASSERT_EQ(trace.size(), 1);
    // Only the beginning is compared, because the return code after "rc = " can differ with the
    // machine's audio device.
    EXPECT_TRUE(trace[0].startsWith(QStringLiteral("Die Sounddatei '") + path +
                                    QStringLiteral("' wurde gespielt. (rc = ")))
        << trace[0].toStdString();
    QCoreApplication::processEvents();
}
