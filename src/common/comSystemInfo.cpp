/*
 * Tests whether a library can be loaded and whether it exports the registration entry point,
 * logging a failed load.
 */
#include "common/comSystemInfo.h"

#include "common/comLogFile.h"

#include <QLibrary>

namespace kivra {

int comDLLAvailable(const QString& libFileName) {
    if (libFileName.compare(QLatin1String("tdbg8.ocx"), Qt::CaseInsensitive) == 0) return 2;
    QLibrary library(libFileName);
    if (!library.load()) {
        writeTrace(QStringLiteral("comDLLAvailable('") + libFileName + QStringLiteral("') Fehler 48: '") +
                   library.errorString() + QStringLiteral("'"));
        return 0;
    }
    // The entry point is only looked up, not called, so probing registers nothing.
    const int result = library.resolve("DllRegisterServer") ? 2 : 1;
    library.unload();
    return result;
}

} // namespace kivra
