#pragma once

#include "platform/dao/DaoTypes.h"
#include "selection/prgKomfortfilter.h"

#include <QObject>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivra {

class CheckBox;
class DateTimePicker;
class comKomfortfilterDialog;

// One criterion of a comfort filter: parses its marker, builds its label and input control on
// the criteria dialog, handles the control's events and, when the dialog closes, turns the
// answer into the SQL text that replaces the marker.
class KomfortfilterFieldEntity : public QObject {
    Q_OBJECT
public:
    explicit KomfortfilterFieldEntity(QObject* parent = nullptr);
    ~KomfortfilterFieldEntity() override;

    void initialize(const QString& l_statement);
    // Computes translatedStatement from the control, then closes the person list.
    void deinitialize();
    // Parses the marker and creates its label and input control (all measures in twips).
    // False when the dialog has no person list left for a KEY or CKEY criterion.
    bool createControlsForStatement(comKomfortfilterDialog* form, int xLabel, int xCtrl, int yAll,
                                    int xCtrlWidth, int yCtrlHeight);
    // Gives the input control (for CKEY also its clear button) the next tab positions.
    void setTabIndex(qint16& nextTabIndex);
    // The number check of the number types' text boxes: a number the reader of typed numbers
    // reads is shown in the criterion's form; any other text stays as typed.
    void doValidation();
    // A date typed into the criterion's picker, or a text in a number box, that does not read
    // (a number box of whole numbers takes no fraction): the words are said, the focus in the
    // control with the text as typed, and true; the dialog then takes no answer.
    bool saysRefusedTyping();

    // Where the marker stands in the statement, so a typed text stays a value there. Set by the
    // dialog before deinitialize; plain SQL when never set.
    void setLiteralContext(SqlLiteralContext context) { m_context = context; }

    QString statement;
    QString translatedStatement;
    QString type;
    qint16 decimals = 0;
    bool optional = false;

    QLabel* ctrlLabel = nullptr;
    QLineEdit* ctrlTextBox = nullptr;
    QComboBox* ctrlComboBox = nullptr;
    CheckBox* ctrlCheckBox = nullptr;
    DateTimePicker* ctrlDTPicker = nullptr;
    QPushButton* ctrlCommandButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isTextType() const;
    bool isNumberType() const;
    bool isWholeNumberType() const;
    // The number in the number box as the reader of typed numbers reads it, at the criterion's
    // decimals; 0 for a blank box; none for a text that reads as no number, or as a fraction in
    // a box of whole numbers.
    std::optional<double> typedNumber() const;
    // The answer as SQL text; false when the criterion was left without value.
    bool valueText(QString& value) const;
    void updateCheckCaption();
    // The criterion's label as a refusal names it.
    QString fieldName() const;

    KomfortfilterMarker m_marker;
    // Most characters the user may type into the text box; 0 for no limit.
    int m_maxChars = 0;
    SqlLiteralContext m_context = SqlLiteralContext::Outside;
    dao::RecordsetPtr m_persons;
};

} // namespace kivra
