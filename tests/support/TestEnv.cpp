/*
 * Holds what the tests of one process share, such as folder paths, opened addresses and steps to
 * run before the application exists, and guards that tighten file rights or file size and undo it
 * in their destructors.
 */
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kivra::test {

namespace detail {
// Outside the unnamed namespace, so other source files can set them.
QString gProgramFolder, gDataFolder, gConfigFolder;
}

QString programFolder() {
    return detail::gProgramFolder;
}
QString dataFolder() {
    return detail::gDataFolder;
}
QString configFolder() {
    return detail::gConfigFolder;
}

QList<QUrl>& openedUrls() {
    static QList<QUrl> urls;
    return urls;
}

QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

namespace {
// Both capability numbers are below 32, so their bits (1 and 2, mask 6) lie in data[0].
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool setOverrides(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // Reads the current sets first so that capset leaves every other capability as it was. Only
    // the effective set changes; the permitted one keeps the bits, which lets them be switched on
    // again.
    if (syscall(SYS_capget, &header, data) != 0) return false;
    if (on)
        data[0].effective |= data[0].permitted & kOverrides;
    else
        data[0].effective &= ~kOverrides;
    return syscall(SYS_capset, &header, data) == 0;
}
QList<void (*)()>& beforeApplicationSteps() {
    // Created on first use, since static objects in other source files may register steps before
    // this file's own statics are set up.
    static QList<void (*)()> steps;
    return steps;
}
} // namespace

FileSizeLimit::FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // Ignored before the limit drops, so a write past it returns an error instead of ending the
    // process.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = m_old;
    // Only the soft limit is lowered; with the hard one unchanged, the destructor may raise it
    // again without root.
    lowered.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_handler);
}

RightsEnforced::RightsEnforced() {
    // Stays false for an ordinary user, whose capabilities the destructor then leaves alone.
    m_dropped = geteuid() == 0 && setOverrides(false);
}

bool RightsEnforced::enforced() const {
    return m_dropped || geteuid() != 0;
}

RightsEnforced::~RightsEnforced() {
    if (m_dropped) setOverrides(true);
}

BeforeApplication::BeforeApplication(void (*step)()) {
    beforeApplicationSteps().append(step);
}

void runBeforeApplication() {
    for (void (*step)() : beforeApplicationSteps())
        step();
}

} // namespace kivra::test
