#pragma once

#include "binding/comRecordEditSession.h"
#include "shell_ui/comDialogForm.h"

namespace kivra {

// A dialog that changes or adds one row: the form kit's life around one comRecordEditSession.
// The session is named after the form and its load step (the place its failures are logged
// under); the dialog opens it where its first show loads, binds its controls through it and
// stores through it. However the dialog ends, a row it did not store is let go: the pending edit
// abandoned and the recordset closed.
class comPropertyDialog : public comDialogForm {
    Q_OBJECT
public:
    void done(int result) override;

protected:
    comPropertyDialog(QWidget* parent, const QString& name,
                      const QString& loadStep = QStringLiteral("Form_Load"), const QString& kind = QString(),
                      Qt::WindowFlags flags = dialogFlags);

    comRecordEditSession& edit() { return m_edit; }
    const comRecordEditSession& edit() const { return m_edit; }

private:
    comRecordEditSession m_edit;
};

} // namespace kivra
