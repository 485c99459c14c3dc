#pragma once

#include <QtGlobal>

namespace kivra {

// Window designs are measured in twips; at 96 dpi fifteen of them make one pixel.
constexpr int twips(int t) {
    return t >= 0 ? (t + 7) / 15 : -((-t + 7) / 15);
}

} // namespace kivra
