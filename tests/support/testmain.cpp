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
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <system_error>
#include <unistd.h>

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

// The temporary, runtime, cache and data folders of this process lie beside its executable in the
// build tree (test_x.run/<process id>), not in the system's shared ones, and go when it ends: what
// the libraries and the programs a test starts leave there (SANE's and the sound system's folders,
// the office's files) goes with them. Set before anything reads them.
std::filesystem::path gRunFolder;

void removeRunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(gRunFolder, ignored);
    // The last process of the executable takes the common folder with it.
    std::filesystem::remove(gRunFolder.parent_path(), ignored);
}

void useRunFolders() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return;
    gRunFolder = exe.parent_path() / (exe.filename().string() + ".run") / std::to_string(::getpid());
    // A folder of an earlier process of the same id that did not end cleanly.
    std::filesystem::remove_all(gRunFolder, error);
    // Another process of the executable may remove the common folder as it ends, just between.
    for (int attempt = 0; attempt < 5 && !std::filesystem::is_directory(gRunFolder); ++attempt)
        std::filesystem::create_directories(gRunFolder, error);
    if (!std::filesystem::is_directory(gRunFolder)) return;
    using std::filesystem::perms;
    std::filesystem::permissions(gRunFolder, perms::owner_all, error);
    const std::pair<const char*, const char*> folders[] = {
        {"TMPDIR", "tmp"},         {"XDG_RUNTIME_DIR", "runtime"}, {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},  {"XDG_STATE_HOME", "state"}};
    for (const auto& [variable, name] : folders) {
        const std::filesystem::path folder = gRunFolder / name;
        std::filesystem::create_directory(folder, error);
        // The runtime folder must be the user's alone, or its users refuse it.
        std::filesystem::permissions(folder, perms::owner_all, error);
        ::setenv(variable, folder.c_str(), 1);
    }
    // Registered before any function-local static is made, so it runs after their destructors:
    // the office stopped at exit and its folders removed first.
    std::atexit(removeRunFolder);
}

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
    useRunFolders();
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
