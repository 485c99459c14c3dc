// The shared main of every test executable: a QApplication on the offscreen platform, the
// German environment, and fresh folders and settings for every test.

#include "common/comAppFolder.h"
#include "common/comDesktop.h"
#include "common/comLocale.h"
#include "common/comLogFile.h"
#include "common/comModal.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QWidget>
#include <QDir>
#include <QTemporaryDir>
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
        for (const QString& f : {gProgramFolder, gDataFolder, gConfigFolder}) QDir().mkpath(f);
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
        for (QWidget* w : QApplication::topLevelWidgets()) w->deleteLater();
        QApplication::processEvents();
        QDir::setCurrent(QDir::tempPath());
        m_root.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    kivra::test::runBeforeApplication();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    kivra::installGermanEnvironment();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders);
    return RUN_ALL_TESTS();
}
