// The shared main of every test executable: a QApplication on the offscreen platform, the
// German environment, and fresh folders and settings for every test.

#include "common/comAppFolder.h"
#include "common/comApplication.h"
#include "common/comDesktop.h"
#include "common/comLocale.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace kivra::test::detail {
extern QString gProgramFolder, gDataFolder, gConfigFolder;
}

namespace {

class FreshFolders : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        m_root = std::make_unique<QTemporaryDir>();
        const QString root = m_root->path();
        using namespace kivra::test::detail;
        gProgramFolder = root + QStringLiteral("/program");
        gDataFolder = root + QStringLiteral("/data");
        gConfigFolder = root + QStringLiteral("/config");
        for (const QString& f : {gProgramFolder, gDataFolder, gConfigFolder})
            QDir().mkpath(f);
        qputenv("XDG_CONFIG_HOME", gConfigFolder.toLocal8Bit());
        qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toLocal8Bit());
        kivra::setProgramFolder(gProgramFolder);
        QDir::setCurrent(gProgramFolder);
        kivra::debugMode = false;
        kivra::debugAtStart = false;
        kivra::test::openedUrls().clear();
        kivra::setDesktopOpener([](const QUrl& url) {
            kivra::test::openedUrls().append(url);
            return true;
        });
        kivra::test::installFailingAnswerer();
        // The user closes a window the program waits for as soon as it waits.
        kivra::setWindowCloser([](QWidget*) {});
    }

    void OnTestEnd(const testing::TestInfo&) override {
        // Logs a test left behind must not write into the next test's folders.
        delete kivra::generalLog;
        kivra::generalLog = nullptr;
        delete kivra::traceLog;
        kivra::traceLog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            w->deleteLater();
        QApplication::processEvents();
        QDir::setCurrent(QDir::tempPath());
        m_root.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

// KIVRA_TEST_DPI runs the tests on an offscreen screen of that font resolution, with Qt's own
// scaling off, so texts grow against the pixels as on a desktop set to that resolution.
void useScreenDpi(int dpi) {
    static QTemporaryDir folder;
    const QString config = folder.path() + QStringLiteral("/screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                              "\"height\": 1080, \"logicalDpi\": %1, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(dpi)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const int dpi = qEnvironmentVariableIntValue("KIVRA_TEST_DPI"); dpi > 0) useScreenDpi(dpi);
    kivra::test::runBeforeApplication();
    kivra::comApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    kivra::installGermanEnvironment();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
    return RUN_ALL_TESTS();
}
