#include "common/comFolders.h"
#include "platform/variant/comTempFiles.h"

#include "common/comAppFolder.h"
#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFunctions.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "common/comText.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comFileSystemKinds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

QString baseFolder;
QString dataFolder;
QString mainDBPath;

namespace {

const QString kApp = QStringLiteral("Kivra");
const QString kGlobal = QStringLiteral("Global");

// One placeholder of the table: its registry value and the default below the start or data folder.
struct FolderPlaceholder {
    const char* placeholder;
    const char* key;       // nullptr: the start or data folder itself
    bool belowStart;       // the default lies below the start folder, else below the data folder
    const char* subfolder; // the default's folder below it
    bool alias = false;    // read in stored paths, never written
};

// The expansion order; the aliases follow their placeholder and share its value.
const FolderPlaceholder kExpansion[] = {
    {"%BASEDIR%", nullptr, true, nullptr},
    {"[Programmordner]", nullptr, true, nullptr},
    {"[Kartei]", nullptr, false, nullptr},
    {"[Briefordner]", "BriefOrdner", false, "Briefe"},
    {"[Briefe]", "BriefOrdner", false, "Briefe", true},
    {"[Excelordner]", "ExcelOrdner", false, "Excel-Tabellen"},
    {"[EMailordner]", "EMailOrdner", false, "EMails"},
    {"[EMails]", "EMailOrdner", false, "EMails", true},
    {"[Berichtordner]", "BerichtOrdner", false, "Berichte"},
    {"[Berichte]", "BerichtOrdner", false, "Berichte", true},
    {"[Briefvorlagen]", "Briefvorlagen", true, "Vorlagen/Briefe"},
    {"[Excelvorlagen]", "Excelvorlagen", true, "Vorlagen/Excel-Tabellen"},
    {"[EMailvorlagen]", "EMail-Vorlagen", true, "Vorlagen/EMails"},
    {"[Berichtvorlagen]", "Berichtvorlagen", true, "Vorlagen/Berichte"},
    {"[Vorlagen]", "Vorlagen", true, "Vorlagen"},
    {"[Dokumente]", "DokumentOrdner", false, "Dokumente"},
    {"[Scanordner]", "ScanOrdner", false, "Dokumente"},
};

// The data folder as placeholders see it: the folder of the main database without its "/".
QString placeholderDataFolder() {
    return GetFolder(mainDBPath);
}

QString folderOf(const FolderPlaceholder& p) {
    const QString start = baseFolder;
    const QString data = placeholderDataFolder();
    if (!p.key) return p.belowStart ? start : data;
    const QString base = p.belowStart ? start : data;
    // Without its base folder a default names nothing (not a folder at the root).
    const QString fallback =
        base.isEmpty() ? QString() : base + QLatin1Char('/') + QString::fromLatin1(p.subfolder);
    return GetSetting(kApp, kGlobal, QString::fromLatin1(p.key), fallback);
}

const FolderPlaceholder* findPlaceholder(const QString& text) {
    for (const FolderPlaceholder& p : kExpansion)
        if (text == QLatin1String(p.placeholder)) return &p;
    return nullptr;
}

QString withSlashes(QString path) {
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool endsWithSeparator(const QString& path) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

// Addresses and mail links are no folders, however many slashes they hold.
bool isWebAddress(const QString& text) {
    static const char* const schemes[] = {"http:", "https:", "ftp:", "file:", "mailto:"};
    for (const char* scheme : schemes)
        if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
    return text.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

bool hasControlCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    return false;
}

// A text file of the start folder that names a folder ("Startordner.txt", "Server.txt",
// "Kartei.txt"). Such a file redirects the program's definition files, templates and data, so
// it counts only when nobody but its owner (the user or root) could have written it.
struct FolderFile {
    bool present = false; // a file of that name exists
    bool trusted = false; // present, a regular file that only its owner may write
    QString content;      // the whole content, when trusted
    QString folder;       // the existing folder it names, when trusted; "" otherwise
};

FolderFile readFolderFile(const QString& name) {
    FolderFile result;
    const QString path = QDir::current().absoluteFilePath(name);
    if (!FileExists(path)) return result;
    result.present = true;
    auto ignore = [&path](const QString& why) {
        writeLog(QStringLiteral("Die Datei '") + path + QStringLiteral("' wird nicht beachtet: ") + why);
    };
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ignore(QStringLiteral("keine gewöhnliche Datei"));
        return result;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        ignore(QStringLiteral("sie gehört einem anderen Benutzer"));
        return result;
    }
    QFile file(path);
    if (!openWithoutWaiting(file, path, O_RDONLY | O_NOFOLLOW)) {
        ignore(QStringLiteral("sie ist nicht lesbar"));
        return result;
    }
    // What is read is the file judged above, not one put under its name meanwhile.
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
        ignore(QStringLiteral("sie wurde während des Lesens ausgetauscht"));
        return result;
    }
    // Where the file system keeps modes: a stick shows every file with the mount's mode, and
    // only the mount's account writes there.
    if (showsWritableByOthers(file.handle(), opened)) {
        ignore(QStringLiteral("sie ist für andere Benutzer beschreibbar"));
        return result;
    }
    const QByteArray bytes = file.read(64 * 1024);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = fromWindows1252(bytes);
    result.trusted = true;
    result.content = text;
    if (IsEmptyOrNull(text)) return result;
    if (hasControlCharacters(text)) {
        ignore(QStringLiteral("sie enthält Steuerzeichen"));
        return result;
    }
    // A relative name counts from the file's own folder.
    const QString named = QDir(QFileInfo(path).absolutePath()).absoluteFilePath(text);
    if (!QFileInfo(named).isDir()) {
        ignore(QStringLiteral("der Ordner '") + text + QStringLiteral("' existiert nicht"));
        return result;
    }
    result.folder = QDir::cleanPath(named);
    return result;
}

} // namespace

QString getStartFolder() {
    SaveSetting(kApp, kGlobal, QStringLiteral("Installation"), QDir::currentPath());
    // The program folder stands where the program was started from; the build lays it out
    // with every delivered file beside the executable.
    QString start = QDir::cleanPath(programFolder());
    QDir::setCurrent(start);
    const FolderFile startFile = readFolderFile(QStringLiteral("Startordner.txt"));
    if (!startFile.folder.isEmpty()) start = startFile.folder;
    QDir::setCurrent(start);
    return start;
}

QString getDataFolder(bool save, const QString& defaultFolder) {
    QString f = readFolderFile(QStringLiteral("Server.txt")).folder;
    if (IsEmptyOrNull(f)) f = GetSetting(kApp, kGlobal, QStringLiteral("DBPath"), QString());

    if (IsEmptyOrNull(defaultFolder)) {
        if (!save) f = GetFolder(mainDBPath) + QLatin1Char('/');
        if (IsEmptyOrNull(f)) f = baseFolder;
        f = callHook(hooks().selectDirectory, "selectDirectory", QString(), f,
                     productName + QStringLiteral(" Ordner wählen..."), QString());
        if (!IsEmptyOrNull(f) && save) SaveSetting(kApp, kGlobal, QStringLiteral("DBPath"), f);
    } else if (IsEmptyOrNull(f)) {
        f = defaultFolder;
    }
    if (IsEmptyOrNull(f)) return f;

    if (!PathExists(f)) {
        const FolderFile kartei = readFolderFile(QStringLiteral("Kartei.txt"));
        if (kartei.trusted) {
            f = kartei.content;
            if (!IsEmptyOrNull(f) && kartei.folder.isEmpty())
                f = baseFolder;
            else if (!kartei.folder.isEmpty())
                f = kartei.folder;
        }
    }
    if (IsEmptyOrNull(f)) return f;
    if (!endsWithSeparator(f)) f += QLatin1Char('/');
    return f;
}

QString getFolderSetting(const QString& defaultSubfolder, const QString& key, bool ask) {
    const QString d = expandPlaceholders(QStringLiteral("[Programmordner]/Vorlagen/") + defaultSubfolder);
    const QString v = GetSetting(kApp, kGlobal, key, d);
    if (PathExists(v) && !ask) {
        // Names differing in case are different folders here.
        if (v == d) DeleteSetting(kApp, kGlobal, key);
        return v;
    }
    const QString chosen =
        callHook(hooks().selectDirectory, "selectDirectory", QString(), v,
                 QStringLiteral("Ordner für ") + key + QStringLiteral(" wählen..."), QString());
    if (IsEmptyOrNull(chosen)) {
        if (ask) return chosen;
        DeleteSetting(kApp, kGlobal, key);
        return d;
    }
    SaveSetting(kApp, kGlobal, key, chosen);
    return chosen;
}

namespace {

struct Expansion {
    QString path;
    bool unknownFolder = false; // a placeholder stood for a folder not known yet
};

Expansion expandOnly(const QString& text) {
    QString result = text;
    bool replaced = false;
    bool unknownFolder = false;
    // A folder value is read once for each call whose text holds its placeholder; an alias
    // shares the value of its placeholder. A debug start reads (and so records) all of them.
    QHash<QString, QString> values;
    for (const FolderPlaceholder& p : kExpansion) {
        const QString placeholder = QString::fromLatin1(p.placeholder);
        const bool present = result.contains(placeholder);
        if (!present && !debugAtStart) continue;
        const QString key = p.key ? QString::fromLatin1(p.key) : placeholder;
        if (!values.contains(key)) values.insert(key, folderOf(p));
        const QString folder = values.value(key);
        if (present) {
            replaced = true;
            // Before a data folder is known "[Kartei]" and its defaults stand for nothing; the
            // rest of the path must not turn into a folder at the root.
            if (folder.isEmpty()) unknownFolder = true;
        }
        // Left to right, going on after each inserted folder: a folder is never searched again.
        result = replace(result, placeholder, folder);
    }
    // Stored paths carry "\" from the old days; an expanded real path uses "/" throughout.
    if (replaced && result.startsWith(QLatin1Char('/'))) result = withSlashes(result);
    return {result, unknownFolder};
}

} // namespace

QString expandPlaceholdersWithoutCreating(const QString& text) {
    return expandOnly(text).path;
}

QString expandPlaceholders(const QString& text) {
    const Expansion expansion = expandOnly(text);
    const QString& result = expansion.path;
    // The folder of a path is made when missing; web addresses, names without a folder part and
    // existing files are left alone. A last part without a dot counts as a folder, since
    // callers expand folder paths such as "[Kartei]\Dokumente".
    const bool hasSeparator = result.contains(QLatin1Char('\\')) || result.contains(QLatin1Char('/'));
    if (hasSeparator && !expansion.unknownFolder && !result.startsWith(QLatin1Char('[')) &&
        !isWebAddress(result) && !QFileInfo(result).isFile()) {
        const QString folder = GetFolder(result);
        if (!folder.isEmpty()) MakePath(folder);
    }
    return result;
}

QString toFolderPlaceholder(const QString& path, const QString& preferred) {
    const char* const order[] = {"[Briefordner]",   "[Excelordner]",   "[EMailordner]",   "[Berichtordner]",
                                 "[Briefvorlagen]", "[Excelvorlagen]", "[EMailvorlagen]", "[Berichtvorlagen]",
                                 "[Vorlagen]",      "[Dokumente]",     "[Scanordner]",    "[Kartei]",
                                 "[Programmordner]"};
    QStringList candidates{preferred};
    for (const char* c : order)
        candidates.append(QString::fromLatin1(c));

    const QString target = withSlashes(path);
    for (const QString& candidate : candidates) {
        QString folder;
        QString written = candidate;
        if (candidate == QLatin1String("[Programmordner]") || candidate == QLatin1String("%BASEDIR%")) {
            folder = baseFolder;
            written = QStringLiteral("[Programmordner]");
        } else if (const FolderPlaceholder* p = findPlaceholder(candidate); p && p->key && !p->alias) {
            folder = folderOf(*p);
        } else {
            folder = placeholderDataFolder();
        }
        folder = withSlashes(folder);
        if (folder.isEmpty()) continue;
        if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
        // Exact case; and a folder counts only when it ends where a name of the path ends, so
        // the letters folder "/Daten/Briefe" does not claim "/Daten/Briefe2".
        if (!target.startsWith(folder)) continue;
        const bool wholeName = target.size() == folder.size() || folder.endsWith(QLatin1Char('/')) ||
                               target.at(folder.size()) == QLatin1Char('/');
        if (!wholeName) continue;
        return written + path.mid(folder.size());
    }
    return path;
}

} // namespace kivra
