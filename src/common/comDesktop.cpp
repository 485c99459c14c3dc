#include "common/comDesktop.h"

#include <QDesktopServices>

namespace kivra {

namespace {
DesktopOpener& openerSlot() {
    static DesktopOpener opener;
    return opener;
}
} // namespace

bool openWithDesktop(const QUrl& url) {
    if (const DesktopOpener& opener = openerSlot()) return opener(url);
    return QDesktopServices::openUrl(url);
}

void setDesktopOpener(DesktopOpener opener) { openerSlot() = std::move(opener); }

} // namespace kivra
