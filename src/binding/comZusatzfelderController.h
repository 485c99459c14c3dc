#pragma once

#include "platform/dao/DaoTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QWidget;

namespace kivra {

struct ZusatzfeldTyp;

// Builds the user-defined fields of a record kind on a form at run time (a label "zlabelNN" and
// an input "zctrlNN" per defined field, in two columns inside a container), then loads, stores and
// compares their values against the record's columns FELDNN. The inputs are found again by their
// tag (dynamic property "tag", "Zusatzfeld;NN;TYPE[;format]").
//
// A control the user has not changed since loading counts as unchanged and stores its column's
// text back as it was (an untouched yes/no box over a blank column stores "N"). Every change by
// the user is announced by zusatzfeldChanged.
//
// Values follow the one rule of comZusatzfelder for what a user field holds: a text box takes
// the field's length (within its column) and never cuts what it loads; a number field shows what
// it stores (zusatzfeldDisplayText) and takes only what numberFromTypedText reads; a yes/no box
// reads every yes/no form (zusatzfeldReadsYes) and writes "J" or "N".
class comZusatzfelderController : public QObject {
    Q_OBJECT
public:
    explicit comZusatzfelderController(QObject* parent = nullptr);

    // The form, its container of the fields (none when pbName is blank; the child named pbName
    // when pbIndex is -1, otherwise element pbIndex of the control array pbName: the child of that
    // name whose property "Index" is pbIndex), the top offset in twips and the field count.
    // Runtime error 730 when the form lacks the container.
    void initialize(QWidget* l_frm, const QString& pbName, int pbIndex, qint16 l_nTop, qint16 l_nFeldCount);
    // Removes the controls of an earlier build and builds those of the kind. Errors (the
    // definition query, a field count above 30) reach the caller; controls built so far stay.
    void update(const QString& art);
    void initFieldsWithSrcRS(dao::Recordset& rs);
    // A changed text box whose field refuses its text (a number field's text that is no number,
    // a text longer than the field's length) ends the store with runtime error 13 carrying the
    // words of refusedInput; fields stored before keep their new values in the edit buffer.
    void fillFieldsToSrcRS(dao::Recordset& rs);
    // The first changed text box whose field cannot take its text, with the words that refuse
    // it; none when every field takes what it holds. Asked before storing.
    struct Refusal {
        QWidget* control = nullptr;
        QString words;
    };
    std::optional<Refusal> refusedInput(dao::Recordset& rs);
    bool isDataChanged(dao::Recordset& rs);

Q_SIGNALS:
    void zusatzfeldChanged();

private:
    QWidget* parentOfFields() const;
    void removeControl(const QString& name);
    void placeControl(QWidget* w, double left, double top, double width, double height);
    QWidget* buildInput(int n, const ZusatzfeldTyp& typ, const QString& caption);
    void watch(QWidget* input);
    QList<QWidget*> fieldControls() const;

    QPointer<QWidget> m_form;
    QPointer<QWidget> m_container;
    qint16 m_top = 0;
    qint16 m_count = 0;
    // While the controller itself sets a control, its change signals are no user change.
    bool m_setting = false;
};

} // namespace kivra
