/*
 * Builds the shared hooks on first use, all slots empty, and logs calls to unfilled ones.
 */
#include "common/comHooks.h"

#include "common/comLogFile.h"

namespace kivra {

Hooks& hooks() {
    static Hooks instance;
    return instance;
}

void traceUnfilledHook(const char* name) {
    writeTrace(QStringLiteral("Hook ") + QString::fromLatin1(name) + QStringLiteral(" ist nicht belegt."));
}

} // namespace kivra
