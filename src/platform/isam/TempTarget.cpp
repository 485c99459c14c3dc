/*
 * Turns a false from the replacement file's create or commit into an IsamError carrying that
 * file's own error text.
 */
#include "platform/isam/TempTarget.h"

#include "platform/isam/ExportWriter.h"

namespace kivra::isam {

void TempTarget::create(const QString& target, const QString& suffix) {
    if (!m_file.create(target, suffix)) throw IsamError(m_file.error());
}

void TempTarget::commit() {
    if (!m_file.commit()) throw IsamError(m_file.error());
}

} // namespace kivra::isam
