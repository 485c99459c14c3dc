#include "ReportRunFixture.h"
