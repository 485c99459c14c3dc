#pragma once

#include "ForkedChild.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <functional>

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kivra::test {

// Tests that act as two accounts (root only): a family group and a second member of it, beside
// the user whose files that member finds in a shared folder.
constexpr uid_t kGroupMember = 1002;
constexpr gid_t kFamilyGroup = 1003;
// A third account, also a member of the family group, that acts in the test's own process.
constexpr uid_t kActingMember = 1004;

// A fresh folder /tmp/<prefix>-XXXXXX with mode, where other accounts can reach what it holds
// (the test's own folders are root's alone); removed with all it holds when it goes.
class SharedTempFolder {
public:
    explicit SharedTempFolder(const char* prefix, mode_t mode = 0755) {
        QByteArray name = QByteArray("/tmp/") + prefix + "-XXXXXX";
        if (!::mkdtemp(name.data())) return;
        m_path = QFile::decodeName(name);
        m_made = ::chmod(name.constData(), mode) == 0;
    }
    ~SharedTempFolder() {
        if (!m_path.isEmpty()) QDir(m_path).removeRecursively();
    }
    SharedTempFolder(const SharedTempFolder&) = delete;
    SharedTempFolder& operator=(const SharedTempFolder&) = delete;

    // False when the folder could not be made or given its mode.
    bool made() const { return m_made; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    bool m_made = false;
};

// In a child process of a test run as root: becomes the account kGroupMember, with its own group
// and kFamilyGroup as its only other one. False when the system refuses; the child ends then.
inline bool becomeGroupMember() {
    const gid_t groups[] = {kFamilyGroup};
    return ::setgroups(1, groups) == 0 && ::setgid(kGroupMember) == 0 && ::setuid(kGroupMember) == 0;
}

// Whether the second member may change the database at path, as told by the sqlite3 shell run
// as that account (it takes the write lock and lets it go, changing nothing).
inline bool memberMayWriteDatabase(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = test::forkChild();
    if (child == 0) {
        if (!becomeGroupMember()) ::_exit(2);
        ::execlp("sqlite3", "sqlite3", name.constData(), "BEGIN IMMEDIATE; ROLLBACK;",
                 static_cast<char*>(nullptr));
        ::_exit(3);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs work in a child process of a test run as root that became kGroupMember: what work said,
// or why the child did not end as it should.
inline QString saidAsGroupMember(const std::function<QString()>& work) {
    int said[2];
    if (::pipe(said) != 0) return QStringLiteral("no pipe");
    const pid_t child = test::forkChild();
    if (child == 0) {
        ::close(said[0]);
        if (!becomeGroupMember()) ::_exit(2);
        const QByteArray bytes = work().toUtf8();
        (void)!::write(said[1], bytes.constData(), static_cast<size_t>(bytes.size()));
        ::_exit(0);
    }
    ::close(said[1]);
    QByteArray bytes;
    char buffer[512];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0
               ? QString::fromUtf8(bytes)
               : QStringLiteral("the other account's process ended with status %1").arg(status);
}

// While it lives, the test's own process acts as kActingMember (in its own group and the family's):
// the system checks every file it touches as that account's, as for a user without root's rights.
// Root comes back when it goes. made() is false when the system refused.
class ActingMember {
public:
    ActingMember() {
        m_groups = ::getgroups(64, m_saved);
        const gid_t groups[] = {kFamilyGroup};
        m_made = m_groups >= 0 && ::setgroups(1, groups) == 0 && ::setresgid(-1, kActingMember, -1) == 0 &&
                 ::setresuid(-1, kActingMember, -1) == 0;
    }
    ~ActingMember() {
        ::setresuid(-1, 0, -1);
        ::setresgid(-1, 0, -1);
        if (m_groups >= 0) ::setgroups(static_cast<size_t>(m_groups), m_saved);
    }
    ActingMember(const ActingMember&) = delete;
    ActingMember& operator=(const ActingMember&) = delete;
    bool made() const { return m_made; }

private:
    gid_t m_saved[64] = {};
    int m_groups = -1;
    bool m_made = false;
};

} // namespace kivra::test
