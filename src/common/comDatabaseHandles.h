#pragma once

#include "platform/dao/Database.h"
#include "platform/dao/Workspace.h"

namespace kivra {

// The two handles through which every part reaches the database of the current data folder.
// The framework's definitions go through globalDatabase, persons and documents through
// mandantDatabase; both name the same file. Empty while no data folder is open.
extern dao::DatabasePtr globalDatabase;
extern dao::DatabasePtr mandantDatabase;

using dao::jetWorkspace;

} // namespace kivra
