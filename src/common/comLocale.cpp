#include "common/comLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>

namespace kivra {

void installGermanEnvironment() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The application object took the C library's numeric rules from the environment; the C
    // libraries that write and read our files (xlsx, dBase, scanners) format numbers through
    // them, and a German "," would land inside the files. The program's own German numbers
    // come from QLocale above.
    std::setlocale(LC_NUMERIC, "C");
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace kivra
