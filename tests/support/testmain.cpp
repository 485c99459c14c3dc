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
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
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

// The temporary, runtime, cache and data folders of this process lie in one private folder of its
// own (kivt<process id> in the system's temporary folder), not in the shared ones, and go when it
// ends: what the libraries and the programs a test starts leave there (SANE's and the sound
// system's folders, the office's files) goes with them. A folder whose process died without
// ending is removed by the next test process. The folder stays short on purpose: a browser's
// socket path may not exceed 107 bytes and the tests' data folder paths must fit the 50
// characters of a name field, wherever the build tree lies. Set before anything reads them.
std::filesystem::path gRunFolder;
constexpr const char* runFolderPrefix = "kivt";
constexpr const char* runFolderMark = ".kivra-test";

void removeRunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(gRunFolder, ignored);
}

// The run folders of test processes that no longer run; another user's stay untouched.
void removeAbandonedRunFolders(const std::filesystem::path& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(runFolderPrefix, 0) != 0) continue;
        const std::string digits = name.substr(std::strlen(runFolderPrefix));
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (!std::filesystem::exists(entry.path() / runFolderMark, error)) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::filesystem::remove_all(entry.path(), error);
    }
}

void useRunFolders() {
    std::error_code error;
    const char* inherited = std::getenv("TMPDIR");
    const std::filesystem::path root = inherited && *inherited ? inherited : "/tmp";
    removeAbandonedRunFolders(root);
    gRunFolder = root / (std::string(runFolderPrefix) + std::to_string(::getpid()));
    // A folder of an earlier process of the same id that did not end cleanly.
    std::filesystem::remove_all(gRunFolder, error);
    if (!std::filesystem::create_directory(gRunFolder, error)) return;
    using std::filesystem::perms;
    std::filesystem::permissions(gRunFolder, perms::owner_all, error);
    std::ofstream(gRunFolder / runFolderMark).flush();
    const std::pair<const char*, const char*> folders[] = {
        {"TMPDIR", "t"},           {"XDG_RUNTIME_DIR", "run"},    {"XDG_CACHE_HOME", "cache"},
        {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"}};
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
