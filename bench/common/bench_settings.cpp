// A settings file of some 55 MB (400,000 sections, each with a comment and three values): the first
// read, a start's worth of default stores under one write hold, the same stores written one by
// one, and a read of every section. Prints each figure; the whole start must take seconds.
// Then a file of 5.3 MB in a run that first met a damaged file, one with bad UTF-8 and more files
// than are kept parsed, whose stores fail (a file size limit): it is parsed once, however the
// reads of the others and the failed stores come between.
// No database and no peer: the settings file is a file of its own, sized in sections, not persons.

#include "common/comModal.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

using namespace kivra;

namespace {

// A smaller file may be given as the first argument (for profiling).
int kSections = 400000;
constexpr int kDefaults = 40;                // about what a first start stores
constexpr double kTargetStartSeconds = 20.0; // 257 s before, on a busy machine

QByteArray largeFile(int sections = kSections) {
    QByteArray bytes;
    bytes.reserve(sections * 115);
    for (int i = 0; i < sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        bytes += "[Abschnitt" + n +
                 "]\n; ein Kommentar zu diesem Abschnitt, der bleiben soll\nName=Eintrag " + n +
                 "\nPfad=/home/benutzer/daten/" + n + "\nZahl=" + n + "\n\n";
    }
    return bytes;
}

double cpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Wall time, and the processor time of this program: on a busy machine the two differ widely.
struct Lap {
    double wall, cpu;
};
double cpuMark = 0;
Lap lap(QElapsedTimer& t) {
    const double now = cpuNow();
    const Lap l{t.nsecsElapsed() / 1e9, now - cpuMark};
    cpuMark = now;
    t.restart();
    return l;
}

void writeSettings(const QString& configFolder, const QByteArray& bytes) {
    QDir().mkpath(configFolder + QStringLiteral("/Quandor"));
    QFile f(configFolder + QStringLiteral("/Quandor/Kivra.ini"));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void useConfig(const QString& configFolder) {
    qputenv("XDG_CONFIG_HOME", configFolder.toLocal8Bit());
}

// The second run: returns false when the file was parsed more than once.
bool afterOtherFiles(const QString& root) {
    const QString app = QStringLiteral("Kivra");
    QByteArray damaged(20000, '\0');
    for (int i = 0; i < damaged.size(); ++i)
        damaged[i] = char((i * 7919) % 251);
    writeSettings(root + QStringLiteral("/damaged"), damaged);
    writeSettings(root + QStringLiteral("/utf8"), "[Global]\nName=M\xFCller\nA\xFF=1\n");
    // Folders without a settings file: they take their place among the files kept, and are not
    // parsed, so every parse counted below is one of the large file.
    constexpr int kOthers = 12;
    const QByteArray big = largeFile(40000);
    const QString bigFolder = root + QStringLiteral("/big");
    writeSettings(bigFolder, big);

    for (const char* folder : {"/damaged", "/utf8"}) {
        useConfig(root + QLatin1String(folder));
        GetSetting(app, QStringLiteral("Global"), QStringLiteral("Name"));
        SaveSetting(app, QStringLiteral("Global"), QStringLiteral("Name"), QStringLiteral("neu"));
    }
    const int parsedBefore = settingsFilesParsed();
    QElapsedTimer t;
    t.start();
    cpuMark = cpuNow();
    useConfig(bigFolder);
    GetSetting(app, QStringLiteral("Abschnitt7"), QStringLiteral("Zahl"));
    const Lap firstRead = lap(t);
    SaveSetting(app, QStringLiteral("Global"), QStringLiteral("Neu"), QStringLiteral("x"));
    const Lap store = lap(t);
    // The file may not grow any more: every store fails from here on.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{rlim_t(big.size() / 2), limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    constexpr int kRounds = 200;
    int found = 0;
    for (int i = 0; i < kRounds; ++i) {
        useConfig(root + QStringLiteral("/other%1").arg(i % kOthers));
        GetSetting(app, QStringLiteral("Global"), QStringLiteral("Wert"));
        useConfig(bigFolder);
        found += GetSetting(app, QStringLiteral("Abschnitt%1").arg(i), QStringLiteral("Zahl")) ==
                 QString::number(i);
        SaveSetting(app, QStringLiteral("Abschnitt%1").arg(i), QStringLiteral("Zahl"), QStringLiteral("x"));
    }
    const Lap rounds = lap(t);
    setrlimit(RLIMIT_FSIZE, &limit);
    const int parsedBig = settingsFilesParsed() - parsedBefore;

    std::printf("\nsettings file: %.1f MB after a damaged file, one with bad UTF-8 and %d others\n",
                big.size() / 1e6, kOthers);
    std::printf("%-44s %8s %8s\n", "", "wall s", "cpu s");
    auto row = [](const QString& what, const Lap& l) {
        std::printf("%-44s %8.3f %8.3f\n", qPrintable(what), l.wall, l.cpu);
    };
    row(QStringLiteral("first read (parse)"), firstRead);
    row(QStringLiteral("one store"), store);
    row(QStringLiteral("%1 rounds: other file, read, failed store").arg(kRounds), rounds);
    std::printf("times the large file was parsed: %d (target 1)\n", parsedBig);
    return found == kRounds && parsedBig == 1;
}

} // namespace

int main(int argc, char** argv) {
    // The damaged file of the second run is reported in a message box, answered here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setModalAnswerer([](QDialog*) { return 1; });
    if (argc > 1) kSections = std::max(1, std::atoi(argv[1]));
    QCoreApplication::setApplicationName(QStringLiteral("Kivra"));
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const QString path = settingsFilePath(QStringLiteral("Kivra"));
    QFileInfo(path).absoluteDir().mkpath(QStringLiteral("."));
    const QByteArray original = largeFile();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(original) != original.size()) return 1;
    }
    std::printf("settings file: %.1f MB, %d sections\n", original.size() / 1e6, kSections);

    QElapsedTimer t;
    t.start();
    cpuMark = cpuNow();
    const QString first =
        GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("DBPath"));
    const Lap firstRead = lap(t);
    {
        SettingsWriteHold hold;
        for (int i = 0; i < kDefaults; ++i)
            getProperty(QStringLiteral("Vorgabe%1").arg(i), QStringLiteral("Wert"));
    }
    const Lap heldStores = lap(t);
    for (int i = 0; i < kDefaults; ++i)
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Abschnitt%1").arg(i * 9973),
                    QStringLiteral("Neu"), QStringLiteral("x"));
    const Lap singleStores = lap(t);
    int found = 0;
    for (int i = 0; i < kSections; ++i)
        found +=
            !GetSetting(QStringLiteral("Kivra"), QStringLiteral("Abschnitt%1").arg(i), QStringLiteral("Zahl"))
                 .isEmpty();
    const Lap everyRead = lap(t);

    std::printf("%-36s %8s %8s\n", "", "wall s", "cpu s");
    auto row = [](const QString& what, const Lap& l) {
        std::printf("%-36s %8.3f %8.3f\n", qPrintable(what), l.wall, l.cpu);
    };
    row(QStringLiteral("first read (parse)"), firstRead);
    row(QStringLiteral("%1 default stores under one hold").arg(kDefaults), heldStores);
    row(QStringLiteral("%1 stores, each written at once").arg(kDefaults), singleStores);
    row(QStringLiteral("%1 reads, one per section").arg(kSections), everyRead);
    const Lap start{firstRead.wall + heldStores.wall, firstRead.cpu + heldStores.cpu};
    row(QStringLiteral("start (first read + held stores)"), start);
    std::printf("target: a start under %.0f s\n", kTargetStartSeconds);
    QFile f(path);
    // Every line of the original stays, in its order; only the stored lines came in.
    const bool kept = f.open(QIODevice::ReadOnly) && f.readAll().replace("Neu=x\n", "").startsWith(original);
    if (!first.isEmpty() || found != kSections || !kept) {
        std::printf("FAILED: the file's lines or values were not kept\n");
        return 1;
    }
    if (!afterOtherFiles(dir.path() + QStringLiteral("/runs"))) {
        std::printf("FAILED: the file was parsed again or its values were lost\n");
        return 1;
    }
    return start.wall < kTargetStartSeconds ? 0 : 1;
}
