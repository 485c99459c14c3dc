#pragma once

#include "binding/comDAORSBindDTPicker.h"

namespace kivra {

// The time picker's binder is the date-or-time binder, bound through Init(TimePicker*, ...).
using comDAORSBindDTPickerTime = comDAORSBindDTPicker;

} // namespace kivra
