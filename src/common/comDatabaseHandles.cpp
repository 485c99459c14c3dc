/*
 * Defines the two shared database handles, which start out empty.
 */
#include "common/comDatabaseHandles.h"

namespace kivra {

dao::DatabasePtr globalDatabase;
dao::DatabasePtr mandantDatabase;

} // namespace kivra
