#include "platform/dao/DaoError.h"
