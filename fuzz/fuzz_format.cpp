// The format engine: any number in any pattern gives a text, never a read outside its tables.
#include "platform/variant/Variant.h"
#include "platform/variant/VariantFormat.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(double)) return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QString pattern =
        QString::fromUtf8(reinterpret_cast<const char*>(data + sizeof value), qsizetype(size - sizeof value));
    (void)kivra::formatValue(value, pattern);
    (void)kivra::formatDatePattern(value, pattern);
    (void)kivra::patternShowsDate(pattern);
    int y, m, d;
    kivra::splitDate(value, y, m, d);
    return 0;
}
