#pragma once

namespace kivra {

namespace dao {
class Recordset;
}

// The record-lock probes of the property dialogs: put the recordset into edit (or add) mode
// and tell whether it is in an editing state afterwards (editing or adding). Never raise: the
// engine's reason for a refusal (record locked elsewhere, read-only database) is shown once
// with the exclamation icon, and the caller opens its record read-only. A refusal because the
// user stopped the running command (3059) is not shown: the caller asks its stop itself.
bool comTryEdit(dao::Recordset& rs);
bool comTryAddNew(dao::Recordset& rs);

} // namespace kivra
