#include "common/comOptionen.h"

#include "common/comConvert.h"
#include "common/comSetting.h"

namespace kivra {

double comOptScaleFactor(double factor) {
    if (factor >= 0) return factor;
    qint32 percent = CLngErrorless(getProperty(QStringLiteral("ScaleFactor"), QStringLiteral("100")));
    if (percent == 0) percent = 100;
    return percent / 100.0;
}

} // namespace kivra
