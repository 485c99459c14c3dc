#pragma once

#include "platform/dao/DaoTypes.h"
#include "shell_ui/comDialogForm.h"

#include <QMap>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kivra {

// "Massenänderung Einzelfeld": the field to change and its new content (a typed text, another
// field's content or empty), confirmed before the run starts.
class comUpdateDialog : public comDialogForm {
    Q_OBJECT
public:
    // Fills the two field lists from the recordset, each user field under its caption (captions:
    // column name in upper case to caption); the dialog counts as cancelled until OK is confirmed.
    comUpdateDialog(const dao::RecordsetPtr& rs, const QString& keyField, QWidget* parent = nullptr,
                    const QMap<QString, QString>& captions = {});

    bool wasCanceled() const { return m_canceled; }
    QString getFeld() const { return m_feld; }
    // The chosen field as the list showed it: what the user reads in the words that follow.
    QString getFeldShown() const { return m_feldShown; }
    // The new content: the typed text, "_FIELD_" + a field name, or "_DELETE_".
    QString getNewValue() const { return m_newValue; }
    // The record kind whose user-field definitions say what the FELD columns hold (none: the
    // columns are read by their own types).
    void setUserFieldKind(const QString& art) { m_art = art; }

    QComboBox* cbFelder;
    QLineEdit* txtInhalt;
    QComboBox* cbInhalt;
    QRadioButton* optFillWith[3];
    QLabel* lblDelete;
    QGroupBox* fraInhalt;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void optFillWithClick(int index);
    void validateInhalt();
    void cmdOKClick();
    // False (the user told) when the field refuses the typed text outright.
    bool acceptsTypedValue(const QString& field, const QString& text);

    dao::RecordsetPtr m_rs;
    bool m_canceled = true;
    QString m_feld;
    QString m_feldShown;
    QString m_newValue;
    QString m_art;
};

} // namespace kivra
