// Build tool: reads the definition source and writes kivinit.def.

#include "database/comDefinitionSource.h"
#include "database/comDefinitionWriter.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The argument list starts with the program's own name, so two paths make a size of 3. Status
    // 2 marks wrong usage, status 1 a failed read or write.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: kivinitgen SOURCE.txt TARGET.def\n");
        return 2;
    }
    QStringList errors;
    const kivra::DefinitionSource source = kivra::readDefinitionSource(args[1], errors);
    for (const QString& e : errors)
        std::fprintf(stderr, "%s\n", qPrintable(e));
    // The errors are printed in full first, and the target is left untouched when there are some.
    if (!errors.isEmpty()) return 1;
    QString error;
    if (!kivra::writeDefinitionFile(source, args[2], &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[2]), qPrintable(error));
        return 1;
    }
    return 0;
}
