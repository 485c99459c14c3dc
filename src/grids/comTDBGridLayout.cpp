#include "grids/comTDBGridLayout.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"

#include <QCoreApplication>
#include <QFile>

namespace kivra {

namespace {

QString app() {
    return QCoreApplication::applicationName();
}

constexpr int maxLineLength = 255;

// Reads one line of Listen.def and what ends it. A line that stopped at a line end loses that
// line end (CR LF, CR or LF alone), so files with either ending read alike; a line cut at its
// greatest length loses the two characters after it.
QString readListLine(QFile& file) {
    const QString line = FileRead(file, maxLineLength, true, true);
    char next = 0;
    if (file.peek(&next, 1) == 1 && (next == '\r' || next == '\n'))
        FileRead(file, -1, false, false);
    else
        FileRead(file, 2, false, false);
    return line;
}

} // namespace

QString comTDBGridLayout::GridGetSetting(const QString& sName, const QString& sData) {
    const QString value = GetSetting(app(), m_rkey, sName, QString());
    if (sData == noInitDefault || !IsEmptyOrNull(value)) return value;
    SaveSetting(app(), m_rkey, sName, sData);
    return sData;
}

void comTDBGridLayout::GridSaveSetting(const QString& sName, const QString& sData) {
    SaveSetting(app(), m_rkey, sName, sData);
}

void comTDBGridLayout::GridDeleteSetting(const QString& sName) {
    DeleteSetting(app(), m_rkey, sName);
}

bool comTDBGridLayout::GridIsSetting(const QString& sName, bool bStatus) {
    return GetSettingBool(app(), m_rkey, sName, bStatus);
}

void comTDBGridLayout::GridSetSetting(const QString& sName, bool bStatus) {
    SaveSettingBool(app(), m_rkey, sName, bStatus);
}

bool comTDBGridLayout::loadListDefaults(const QString& sCopy) {
    QString folder = getStartFolder();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');
    const QString path = folder + QStringLiteral("Listen.def");
    if (!FileExists(path)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString own = QLatin1Char('[') + m_rkey + QLatin1Char(']');
    const QString copy = QLatin1Char('[') + sCopy + QLatin1Char(']');
    const QString separator = QStringLiteral("\"=\"");
    bool inSection = false;
    while (!file.atEnd()) {
        QString line = readListLine(file);
        if (line.size() >= 2 && line[0] == QChar(255) && line[1] == QChar(254)) line = line.mid(2);
        if (line == own || line == copy) {
            inSection = true;
            continue;
        }
        if (IsEmptyOrNull(line) || !inSection) continue;
        if (line.startsWith(QLatin1Char('['))) break;
        const QStringList parts = line.split(separator);
        if (parts.size() != 2) continue;
        QString name = parts[0].trimmed();
        QString value = parts[1];
        if (IsEmptyOrNull(name) || IsEmptyOrNull(value)) continue;
        if (name.startsWith(QLatin1Char('"'))) name.remove(0, 1);
        if (value.endsWith(QLatin1Char('"'))) value.chop(1);
        // A name is a value of this section only: a separator of sections never passes.
        if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'))) continue;
        GridSaveSetting(name, value);
    }
    return inSection;
}

} // namespace kivra
