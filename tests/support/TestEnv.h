#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <sys/resource.h>

namespace kivra::test {

// The most a test waits for what another process does (a page the web engine loads and lays out, a
// script's answer): a bound for what never comes, not a measure, since every such wait ends as soon
// as what it waits for is there. The web engine's first start in a process takes seconds, and many
// more on a loaded machine.
inline constexpr int kOtherProcessBoundMs = 120000;

// Fresh per test: a program folder (the program's start folder), a data folder and the folder
// that holds the settings file (XDG_CONFIG_HOME).
QString programFolder();
QString dataFolder();
QString configFolder();
// Every address handed to the desktop during the current test; nothing is really opened.
QList<QUrl>& openedUrls();
// Reads a whole file as bytes ("" when missing).
QByteArray readFileBytes(const QString& path);
void writeFileBytes(const QString& path, const QByteArray& bytes);

// While alive, file rights hold for this thread as for an ordinary user, even under root (the
// file-override capabilities leave the effective set): a file or folder without write rights
// then really cannot be written, as on a read-only share.
class RightsEnforced {
public:
    RightsEnforced();
    ~RightsEnforced();
    RightsEnforced(const RightsEnforced&) = delete;
    RightsEnforced& operator=(const RightsEnforced&) = delete;
    // False when root could not give up its override (a test then has nothing to show).
    bool enforced() const;

private:
    bool m_dropped = false;
};

// While alive, no file of the process may grow beyond limit bytes: a write past it fails as on a
// full disk (the signal that would end the process is ignored), for root as for any user.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

// Steps the shared main runs before it creates the application (the web engine's process
// settings). A test executable registers its own from a static object, so the support itself
// needs none of the libraries that want them.
struct BeforeApplication {
    explicit BeforeApplication(void (*step)());
};
void runBeforeApplication();

} // namespace kivra::test
