#pragma once

// The locked temporaries live with the lowest library that writes files beside their targets.
#include "platform/variant/comTempFiles.h"
