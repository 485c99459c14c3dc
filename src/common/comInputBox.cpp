/*
 * Runs a QInputDialog over the main window through execModal and hands back the typed text, read
 * before the dialog on the stack is destroyed.
 */
#include "common/comInputBox.h"

#include "common/comModal.h"
#include "common/comProgramInfo.h"

#include <QInputDialog>

namespace kivra {

QString InputBox(const QString& prompt, const QString& title, const QString& defaultValue) {
    QInputDialog input(mainWindow());
    input.setObjectName(QStringLiteral("InputBox"));
    input.setWindowTitle(title.isEmpty() ? productName : title);
    input.setLabelText(prompt);
    input.setTextValue(defaultValue);
    // Set explicitly, so these captions do not depend on Qt's German translation being loaded.
    input.setOkButtonText(QStringLiteral("OK"));
    input.setCancelButtonText(QStringLiteral("Abbrechen"));
    if (execModal(&input) != QDialog::Accepted) return QString();
    return input.textValue();
}

} // namespace kivra
