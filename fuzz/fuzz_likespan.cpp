// The span a LIKE with letters and a trailing star gets beside it: every text the plain LIKE
// matches lies in the span, so an index walk over the span loses no row. The input is the
// pattern, a NUL, and the text; the target stops the run on a text matched outside its span.
#include "platform/dao/JetSql.h"
#include "platform/dao/JetText.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    if (split < 0) return 0;
    const QString pattern = QString::fromUtf8(input.left(split));
    const QString text = QString::fromUtf8(input.mid(split + 1));
    QString lower, upper;
    if (!kivra::dao::text::likePrefixSpan(pattern, lower, upper)) return 0;
    // The span is never empty and never reversed.
    if (kivra::dao::compareGerman(lower, upper) >= 0) std::abort();
    if (!kivra::dao::jetLike(text, pattern)) return 0;
    if (kivra::dao::compareGerman(text, lower) < 0 || kivra::dao::compareGerman(text, upper) >= 0)
        std::abort();
    return 0;
}
