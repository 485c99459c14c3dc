#include "selection/prgKomfortfilter.h"

namespace kivra {

QString prgKomfortfilterTranslate(const QString& statement, QWidget*) {
    return statement;
}

} // namespace kivra
