/*
 * Lets the user pick a colour in a Qt dialog and converts between the packed number, red in the
 * lowest byte, and QColor in both directions.
 */
#include "shell_ui/comPictureHandling.h"

#include "common/comLogFile.h"
#include "common/comModal.h"
#include "common/comSystemError.h"
#include "shell_ui/comColor.h"

#include <QColorDialog>
#include <cmath>
#include <exception>

namespace kivra {

double ShowColorDlg(double colour, QWidget* owner, bool solid) {
    Q_UNUSED(solid);
    try {
        QWidget* parent = owner ? owner : mainWindow();
        // Keeps the lower 24 bits, so a negative value works too: -1 becomes 0xFFFFFF, white.
        const qint32 value = static_cast<qint32>(static_cast<quint32>(std::llround(colour)) & 0xFFFFFFu);
        // The custom colours start black at every call; nothing of an earlier choice is kept.
        for (int i = 0; i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, QColor(Qt::black));
        QColorDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("ShowColorDlg"));
        dialog.setOption(QColorDialog::DontUseNativeDialog, true);
        dialog.setCurrentColor(QColor(comColorRed(value), comColorGreen(value), comColorBlue(value)));
        if (execModal(&dialog) != QDialog::Accepted) return -1;
        const QColor chosen = dialog.currentColor();
        // The reverse of the split above: red 255, green 128, blue 0 give 255 + 32768 = 33023. A
        // chosen colour is never negative, which keeps -1 free.
        return chosen.red() + chosen.green() * 256.0 + chosen.blue() * 65536.0;
    } catch (const std::exception& e) {
        writeLog(errorLogLine(QStringLiteral("ShowColorDlg"), {5, failureOf(e).description}));
        return -1;
    }
}

} // namespace kivra
