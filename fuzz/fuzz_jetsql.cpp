// The SQL translator: any statement text translates or is refused with the layer's error.
#include "platform/dao/DaoError.h"
#include "platform/dao/JetSql.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        (void)kivra::dao::translateJetSql(
            QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const kivra::dao::DaoError&) {
    }
    return 0;
}
