#pragma once

#include "shell_ui/comDialogForm.h"

#include <QList>
#include <QString>

class QComboBox;
class QPushButton;

namespace kivra {

class KomfortfilterFieldEntity;

// "Filterkriterien": asks the criteria of a condition with comfort-filter markers, one row per
// criterion in one column (two from nine criteria on), and afterwards hands back the condition
// with every marker replaced. The caller calls constructor, shows the dialog and reads
// getTranslatedStatement.
class comKomfortfilterDialog : public comDialogForm {
    Q_OBJECT
public:
    explicit comKomfortfilterDialog(QWidget* parent = nullptr);
    ~comKomfortfilterDialog() override;

    void constructor(const QString& l_statement);
    // Empty unless OK closed the dialog; otherwise the condition with its markers replaced.
    QString getTranslatedStatement() const;

    // The next unused person list or clear button (20 of each); nullptr when all are taken.
    QComboBox* takeComboBox();
    QPushButton* takeClearButton();
    // A name no other control of the dialog bears: prefix and a number.
    QString uniqueControlName(const QString& prefix);

    const QList<KomfortfilterFieldEntity*>& criteria() const { return m_criteria; }
    // The normalised statement.
    const QString& statement() const { return m_statement; }

    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    void done(int result) override;

private:
    // Built when first shown: the caller's constructor call comes before.
    void formLoad() override;
    void cmdOKClick();
    // Lets every criterion compute its text and puts the texts in place of the markers.
    void queryUnload();

    QString m_statement;
    bool m_canceled = true;
    bool m_unloaded = false;
    QString m_translated;
    QList<KomfortfilterFieldEntity*> m_criteria;
    QList<QComboBox*> m_comboBoxes;
    QList<QPushButton*> m_clearButtons;
    int m_nextName = 0;
};

} // namespace kivra
