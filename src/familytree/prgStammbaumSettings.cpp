// The eight tree settings and the depth rule that fits the row limits to one person.

#include "common/comSetting.h"
#include "familytree/prgStammbaumSteps.h"

#include <algorithm>
#include <cmath>

namespace kivra {

qint16 treeSettingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    double value = 0;
    bool digits = false;
    for (; i < text.size() && text.at(i).isDigit(); ++i) {
        value = value * 10 + text.at(i).digitValue();
        digits = true;
        if (value > 1e6) value = 1e6; // far beyond the 16-bit range already; keep it finite
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        double scale = 0.1;
        for (++i; i < text.size() && text.at(i).isDigit(); ++i, scale /= 10) {
            value += text.at(i).digitValue() * scale;
            digits = true;
        }
    }
    if (!digits) return 0;
    if (negative) value = -value;
    // Halves go to the even neighbour; anything beyond 16 bits is held at its limit.
    value = std::nearbyint(value);
    return static_cast<qint16>(std::clamp(value, -32768.0, 32767.0));
}

TreeSettings loadTreeSettings() {
    TreeSettings treeSettings;
    treeSettings.MakeHTML = getPropertyBool(QStringLiteral("MakeHTML"), true);
    treeSettings.MakeAll = getPropertyBool(QStringLiteral("MakeAll"), false);
    treeSettings.ForWomen = getPropertyBool(QStringLiteral("ForWomen"), true);
    treeSettings.ForMen = getPropertyBool(QStringLiteral("ForMen"), true);
    treeSettings.MinCols = treeSettingNumber(getProperty(QStringLiteral("MinCols"), QStringLiteral("10")));
    treeSettings.MaxCols = treeSettingNumber(getProperty(QStringLiteral("MaxCols"), QStringLiteral("99")));
    treeSettings.MinRows = treeSettingNumber(getProperty(QStringLiteral("MinRows"), QStringLiteral("5")));
    treeSettings.MaxRows = treeSettingNumber(getProperty(QStringLiteral("MaxRows"), QStringLiteral("15")));
    return treeSettings;
}

void applyTreeDepth(TreeSettings& treeSettings, int depth) {
    if (depth >= 5) {
        const auto rows = static_cast<qint16>(std::min(depth, maxTreeGenerations));
        treeSettings.MaxRows = rows;
        treeSettings.MinRows = rows;
    }
    if (treeSettings.MinRows < 4) treeSettings.MinRows = 4;
    if (treeSettings.MaxRows < 5) treeSettings.MaxRows = 5;
    // A setting far beyond any real family must not make a grid of thousands of rows.
    if (treeSettings.MaxRows > maxTreeGenerations) treeSettings.MaxRows = maxTreeGenerations;
    if (treeSettings.MinRows > treeSettings.MaxRows) treeSettings.MinRows = treeSettings.MaxRows;
}

} // namespace kivra
