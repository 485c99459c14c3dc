// Build tool: reads the definition source and writes kivinit.def.

#include "database/comDefinitionSource.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kivinitgen SOURCE.txt TARGET.def\n");
        return 2;
    }
    QStringList errors;
    const kivra::DefinitionSource source = kivra::readDefinitionSource(args[1], errors);
    for (const QString& e : errors) std::fprintf(stderr, "%s\n", qPrintable(e));
    return errors.isEmpty() ? 0 : 1;
}
