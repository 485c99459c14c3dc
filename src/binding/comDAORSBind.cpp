/*
 * Reads and writes the field srcField of the recordset m_srcRS, looked up by name on each call.
 * Without a recordset the column helpers throw error 91; reading, updating, refreshing and filling
 * have no behaviour here and throw 438. The number conversions at the end raise their errors
 * through the same throwRuntimeError.
 */
#include "binding/comDAORSBind.h"

#include "common/comLogFile.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"

#include <cmath>

namespace kivra {

comDAORSBind::~comDAORSBind() = default;

Variant comDAORSBind::getCurrentValue() {
    throwRuntimeError(438);
}

void comDAORSBind::updateRS(const dao::RecordsetPtr&) {
    throwRuntimeError(438);
}

void comDAORSBind::refreshFillRS() {
    throwRuntimeError(438);
}

void comDAORSBind::fillComboBox() {
    throwRuntimeError(438);
}

void comDAORSBind::logFailure(const char* member) const {
    const RuntimeError e = currentFailure();
    writeLog(QString::fromLatin1(member) + QStringLiteral("():  Feld '") + srcField +
             QStringLiteral("', Err.Number '") + QString::number(e.number) +
             QStringLiteral("', Err.Description '") + e.description + QStringLiteral("'"));
}

Variant comDAORSBind::columnValue() const {
    if (!m_srcRS) throwRuntimeError(91);
    return m_srcRS->Fields(srcField).Value();
}

int comDAORSBind::columnType() const {
    if (!m_srcRS) throwRuntimeError(91);
    return m_srcRS->Fields(srcField).Type();
}

// Const holds for this object only: the value goes into the recordset's field.
void comDAORSBind::writeColumn(const Variant& value) const {
    if (!m_srcRS) throwRuntimeError(91);
    m_srcRS->Fields(srcField).setValue(value);
}

bool comDAORSBind::reportChanged() const {
    writeTrace(QStringLiteral("isCtrlChanged() = '") + srcField + QStringLiteral("'"));
    return true;
}

void throwRuntimeError(int number) {
    throw RuntimeException(runtimeError(number));
}

qint32 roundToLong(double value) {
    // NaN would pass both range comparisons below, and casting it is undefined.
    if (!std::isfinite(value)) throwRuntimeError(6);
    const double r = std::nearbyint(value); // the default rounding mode: halves to even
    // Tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes
    // 2147483648 and throws.
    if (r < -2147483648.0 || r > 2147483647.0) throwRuntimeError(6);
    return static_cast<qint32>(r);
}

// Unreadable text throws 13, a number out of range 6; "2.5" read as 2.5 gives 2.
qint32 textToLong(const QString& text) {
    double v = 0;
    if (!textToNumber(text, v)) throwRuntimeError(13);
    return roundToLong(v);
}

} // namespace kivra
