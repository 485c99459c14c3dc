#pragma once

// The database layer in one include.
#include "platform/dao/CancelToken.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Workspace.h"
