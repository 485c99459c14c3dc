#include "platform/dao/DaoError.h"

namespace kivra::dao {

DaoError::DaoError(int number) : DaoError(number, daoErrorText(number)) {}

DaoError DaoError::withArg(int number, const QString& arg) {
    return DaoError(number, daoErrorText(number).replace(QLatin1String("$0"), arg));
}

QString daoErrorText(int) { return QString(); }

} // namespace kivra::dao
