#include "common/comNetwork.h"

#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Recordset.h"

#include <exception>

namespace kivra {

namespace {

template <typename Attempt> bool probe(dao::Recordset& rs, Attempt attempt) {
    QString failure;
    bool failed = false;
    try {
        attempt();
    } catch (const dao::DaoError& e) {
        // A stop the user asked for is no refusal to explain: the run that was stopped says
        // once what became of it, instead of one box for every record still to come.
        failed = e.number() != dao::err::Cancelled;
        failure = e.description();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = runtimeErrorText(0);
    }
    if (failed) showMessage(failure, msgExclamation, QString());
    // The answer is the mode after the attempt, whether or not it raised.
    return rs.EditMode() != dao::dbEditNone;
}

} // namespace

bool comTryEdit(dao::Recordset& rs) {
    // A new record already pending is an editing state: it stays as it is, with no second try.
    if (rs.EditMode() == dao::dbEditAdd) return true;
    return probe(rs, [&rs] { rs.Edit(); });
}

bool comTryAddNew(dao::Recordset& rs) {
    return probe(rs, [&rs] { rs.AddNew(); });
}

} // namespace kivra
