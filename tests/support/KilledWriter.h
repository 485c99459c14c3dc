#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"
#include "support/HoldingChild.h"

#include <QString>
#include <functional>

namespace kivra::test {

// A second copy of the program writing to the database at path: it begins a transaction, makes
// change in it and then holds the transaction open, its rollback journal hot beside the file,
// until end() ends it as a crash would.
inline HoldingChild heldWriter(const QString& path, const std::function<void(dao::Database&)>& change) {
    return HoldingChild([&](const HoldingChild::Held& held) {
        dao::Workspace workspace;
        const dao::DatabasePtr db = workspace.OpenDatabase(path);
        workspace.BeginTrans();
        change(*db);
        held({});
    });
}

// Leaves beside the database at path the hot rollback journal of a writer killed in the middle
// of change: the journal's name, or "" when the writer failed before its change was made.
inline QString hotJournalOfKilledWriter(const QString& path,
                                        const std::function<void(dao::Database&)>& change) {
    HoldingChild writer = heldWriter(path, change);
    if (!writer.holding()) return QString();
    writer.end();
    return path + QStringLiteral("-journal");
}

} // namespace kivra::test
