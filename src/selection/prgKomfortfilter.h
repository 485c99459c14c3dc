#pragma once

#include <QString>

class QWidget;

namespace kivra {

// Replaces the criteria markers of a condition by plain SQL, asking the user for their values.
// An empty result means the user cancelled.
QString prgKomfortfilterTranslate(const QString& statement, QWidget* ownerForm = nullptr);

} // namespace kivra
