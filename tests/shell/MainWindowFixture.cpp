/*
 * Runs the main window against a fresh database file for each test. SetUp sets the folders, copies
 * the template database into place and opens it before the window is created. TearDown goes the
 * other way: windows are destroyed first, then the databases and the workspace are closed.
 */
#include "MainWindowFixture.h"

#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comOptionen.h"
#include "database/comDBMCreate.h"
#include "database/comDBManagement.h"
#include "shell/kivMain.h"
#include "shell/prgMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kivra::test {

namespace {

// Building the schema from the definition takes a while; every test copies one built file.
QString templateDatabase() {
    // Static, so the folder and the built file last until the process ends and the schema is built
    // only on the first call.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString p = folder.path() + QStringLiteral("/kivra.mdb");
        comDBMInternalCreateDatabase(QStringLiteral(KIVRA_PROGRAM_DIR "/kivinit.def"), p);
        return p;
    }();
    return path;
}

} // namespace

void MainWindowFixture::writeDatabase(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy does not overwrite, so a file left by an earlier test has to go first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(templateDatabase(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void MainWindowFixture::SetUp() {
    kivra::baseFolder = programFolder();
    kivra::dataFolder = test::dataFolder() + QLatin1Char('/');
    mainDBPath = kivra::dataFolder + QStringLiteral("kivra.mdb");
    writeDatabase(mainDBPath);
    ASSERT_EQ(comDBMOpenDatabase(globalDatabase, mainDBPath, false), QStringLiteral("opened"));
    mandantDatabase = globalDatabase;
    // KIVRA_TEST_FORMSIZE runs the windows at that form size (percent), as the user's option does.
    if (const int percent = qEnvironmentVariableIntValue("KIVRA_TEST_FORMSIZE"); percent > 0)
        comOptScaleFactor(percent / 100.0);
    main = new kivMain();
    main->show();
}

void MainWindowFixture::TearDown() {
    if (kivMain* m = mainForm()) m->closeWithoutQuestion();
    // deleteLater only posts an event. Delivering it here destroys the objects already waiting for
    // deletion before the remaining top-level windows are listed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        w->hide();
        w->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    closeAllDatabases();
    dao::jetWorkspace.Close();
}

void MainWindowFixture::click(const QString& item, int index) {
    // A negative index means the item is looked up by name alone.
    QAction* action = index < 0 ? main->menuItem(item) : main->menuItem(item, index);
    ASSERT_NE(action, nullptr) << item.toStdString();
    action->trigger();
}

TestChild::TestChild(const QString& name, bool refuse) : refuse(refuse) {
    setObjectName(name);
    setWindowTitle(name);
    registerForm(this);
    resize(200, 120);
}

// An ignored close event keeps the window open, so a child built with refuse set blocks its own
// closing.
void TestChild::closeEvent(QCloseEvent* event) {
    if (refuse)
        event->ignore();
    else
        event->accept();
}

} // namespace kivra::test
