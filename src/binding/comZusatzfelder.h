#pragma once

#include <QString>

namespace kivra {

bool showZusatzfelderDialog(const QString& art, const QString& description, int fieldCount, bool copy);

} // namespace kivra
