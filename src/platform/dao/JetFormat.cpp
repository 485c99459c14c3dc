// Format() in queries writes through the program's format engine, so a query and a window show
// one date or number in one pattern alike.

#include "platform/dao/JetFunctions.h"

#include "platform/variant/VariantFormat.h"

namespace kivra::dao {

QString jetFormat(double value, const QString& pattern) {
    return formatValue(value, pattern);
}

QString jetFormatText(const QString& value, const QString& pattern) {
    return formatTextPattern(value, pattern);
}

} // namespace kivra::dao
