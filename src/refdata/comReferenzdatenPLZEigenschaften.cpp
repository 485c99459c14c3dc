/*
 * Adds a place to the table PLZORT or changes one, with country, postal code, town and dialling
 * code in bound boxes. The method constructor only stores the place's identity; formLoad uses it
 * to open the row, binds and fills the boxes and then sets the typing limit for the postal code.
 * That limit depends on the country, so it is worked out again when the country box loses the
 * focus. The save step checks the input, stores the row and closes the dialog only when that
 * worked; m_notSaved stays true until then.
 */
#include "refdata/comReferenzdatenPLZEigenschaften.h"

#include "binding/comFormDAORSBindController.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comSystemError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "refdata/comReferenzdaten.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace kivra {

// Holds the postal code to a number of typed characters. A text that is already longer (loaded,
// or typed before the country changed) stays whole and may be shortened; only growing it past
// the limit is refused, which a maximum length of the box could not tell apart.
class PostalCodeLimit : public QValidator {
public:
    // The signal arrives after validate has run, so during a check m_previous still holds the text
    // from before the keystroke. The box owns the validator as its parent.
    explicit PostalCodeLimit(QLineEdit* box) : QValidator(box) {
        m_previous = box->text();
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { m_previous = text; });
    }
    int limit() const { return m_limit; }
    // Does not check the text already in the box again; a new limit takes effect with the next
    // change.
    void setLimit(int limit) { m_limit = limit; }

    // With limit 5 and "12345", typing 9 after the 2 brings in "129345" with the cursor at 3; the
    // text goes back to "12345" and the cursor to 2. A loaded "1234567" may shrink to six
    // characters although that is still over the limit. The result is always Acceptable because
    // growth is undone by rewriting the input, not by rejecting it.
    State validate(QString& input, int& pos) const override {
        if (m_limit > 0 && input.size() > m_limit && input.size() > m_previous.size()) {
            // Back to the text before the keystroke, the cursor where the typing began.
            pos = qBound(0, pos - static_cast<int>(input.size() - m_previous.size()),
                         static_cast<int>(m_previous.size()));
            input = m_previous;
        }
        return Acceptable;
    }

private:
    // 0 means that no limit applies, which is the state until formLoad has filled the boxes.
    int m_limit = 0;
    QString m_previous;
};

namespace {

QLineEdit* makeBox(QWidget* parent, const char* name, double widthTwips) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumWidth(designPixels(widthTwips));
    return box;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    return label;
}

} // namespace

comReferenzdatenPLZEigenschaften::comReferenzdatenPLZEigenschaften(QWidget* parent)
    : comPropertyDialog(parent, QStringLiteral("comReferenzdatenPLZEigenschaften")) {

    // The boxes come before their labels because each label takes its box as buddy. Creation order
    // is also Qt's default tab order, so the user goes from country to dialling code and then to
    // the buttons.
    fldLAND = makeBox(this, "fldLAND", 600);
    fldLAND->setMaximumWidth(designPixels(900));
    fldPLZ = makeBox(this, "fldPLZ", 1200);
    fldORT = makeBox(this, "fldORT", 3600);
    fldVORWAHL = makeBox(this, "fldVORWAHL", 1800);
    lblLAND = makeLabel(this, "lblLAND", QStringLiteral("Land"), fldLAND);
    lblPLZ = makeLabel(this, "lblPLZ", QStringLiteral("PLZ"), fldPLZ);
    lblORT = makeLabel(this, "lblORT", QStringLiteral("Ort"), fldORT);
    lblVORWAHL = makeLabel(this, "lblVORWAHL", QStringLiteral("Vorwahl"), fldVORWAHL);
    makeOkCancel(cmdOK, cmdCancel, 1155, [this] { save(); });

    // Country and postal code side by side, as an address writes them; town and dialling code
    // below.
    auto* fields = new QGridLayout;
    fields->addWidget(lblLAND, 0, 0);
    fields->addWidget(lblPLZ, 0, 1);
    fields->addWidget(lblORT, 0, 2);
    fields->addWidget(fldLAND, 1, 0);
    fields->addWidget(fldPLZ, 1, 1);
    fields->addWidget(fldORT, 1, 2);
    fields->addWidget(lblVORWAHL, 2, 0, 1, 2);
    fields->addWidget(fldVORWAHL, 3, 0, 1, 2);
    fields->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(fields);
    layout->addSpacing(designPixels(120));
    layout->addLayout(buttons);

    m_limit = new PostalCodeLimit(fldPLZ);
    fldPLZ->setValidator(m_limit);
    // The filter lets the dialog notice when the country box loses the focus.
    fldLAND->installEventFilter(this);
}

comReferenzdatenPLZEigenschaften::~comReferenzdatenPLZEigenschaften() = default;

// Must run before the dialog is shown, as formLoad reads these values. An empty postal code makes
// the dialog add a place.
void comReferenzdatenPLZEigenschaften::constructor(const QString& l_Land, const QString& l_plz,
                                                   const QString& l_ort) {
    m_land = l_Land;
    m_plz = l_plz;
    m_ort = l_ort;
}

// This getter and the ones below read the boxes directly, so they return what is typed there
// whether or not it was saved.
QString comReferenzdatenPLZEigenschaften::getLand() const {
    return fldLAND->text();
}

QString comReferenzdatenPLZEigenschaften::getPLZ() const {
    return fldPLZ->text();
}

QString comReferenzdatenPLZEigenschaften::getOrt() const {
    return fldORT->text();
}

QString comReferenzdatenPLZEigenschaften::getVorwahl() const {
    return fldVORWAHL->text();
}

int comReferenzdatenPLZEigenschaften::postalCodeLimit() const {
    return m_limit->limit();
}

// The postal code alone decides between changing and adding. The place is passed as parameters, so
// quotes in a town's name cannot break the statement. A failure while binding is logged and the
// dialog still opens.
void comReferenzdatenPLZEigenschaften::formLoad() {
    const bool change = !IsEmptyOrNull(m_plz);
    const QString sql = QStringLiteral("SELECT * FROM PLZORT WHERE [Land]=? AND [PLZ]=? AND [Ort]=?");
    const dao::Params place{Variant(m_land), Variant(m_plz), Variant(m_ort)};
    if (change)
        edit().openForEdit(globalDatabase, sql, QString(), place);
    else
        edit().openForAdd(globalDatabase, sql, QString(), dao::dbOpenDynaset, place);
    if (edit().isOpen()) {
        try {
            comFormDAORSBindController& ctl = edit().binder();
            const dao::RecordsetPtr& rs = edit().recordset();
            ctl.addTextBox(fldLAND, rs, QStringLiteral("LAND"));
            ctl.addTextBox(fldPLZ, rs, QStringLiteral("PLZ"));
            ctl.addTextBox(fldORT, rs, QStringLiteral("ORT"));
            ctl.addTextBox(fldVORWAHL, rs, QStringLiteral("VORWAHL"));
            ctl.addingFinished();
            if (change) {
                edit().loadControls();
                // Country and postal code identify the place with its town; only town and dialling
                // code change.
                for (QLineEdit* box : {fldLAND, fldPLZ})
                    if (box->isEnabled()) toggleTextBox(box);
            } else {
                ctl.initFieldsWithDefault(globalDatabase, QStringLiteral("NeuePLZ"));
            }
            // Has to follow the filling of the boxes, because the limit is read from the country
            // box. Until here the limit is 0, so a stored code of any length is loaded whole.
            applyPostalCodeLimit();
        } catch (...) {
            writeLog(
                errorLogLine(QStringLiteral("comReferenzdatenPLZEigenschaften.Form_Load"), currentFailure()));
        }
    }
    // A row that could not be opened for editing leaves OK disabled; save checks the same
    // condition again.
    if (!edit().isEditable()) cmdOK->setEnabled(false);
    setWindowTitle(edit().caption(
        msgText(change ? QStringLiteral("Ort bearbeiten...") : QStringLiteral("Neuer Ort..."))));
    m_notSaved = true;
}

// Combines the country in the box with the size of the PLZ column. The size stays 0 when no row is
// open or the column cannot be read.
void comReferenzdatenPLZEigenschaften::applyPostalCodeLimit() {
    int size = 0;
    try {
        if (edit().isOpen()) size = edit().recordset()->Fields(QStringLiteral("PLZ")).Size();
    } catch (...) {
        // without the column's size the country alone limits
    }
    m_limit->setLimit(comReferenzdatenGetPLZLength(fldLAND->text(), size));
}

// Turns "de" into "DE" on leaving the box and then sets the limit from the corrected country. The
// text is written only when it differs, so an unchanged country raises no change signal. The event
// is passed on to the base class in either case.
bool comReferenzdatenPLZEigenschaften::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fldLAND && event->type() == QEvent::FocusOut) {
        const QString upper = fldLAND->text().toUpper();
        if (upper != fldLAND->text()) fldLAND->setText(upper);
        applyPostalCodeLimit();
    }
    return comPropertyDialog::eventFilter(watched, event);
}

void comReferenzdatenPLZEigenschaften::save() {
    if (!edit().isEditable()) return;
    const QString land = fldLAND->text();
    const QString plz = fldPLZ->text();
    const QString ort = fldORT->text();
    // The search for an existing place is limited to a dialog opened without any identity; when a
    // place is changed, its own row would be found.
    const bool isNew = IsEmptyOrNull(m_land) && IsEmptyOrNull(m_plz) && IsEmptyOrNull(m_ort);
    if (isNew && comReferenzdatenPlaceExists(land, plz, ort)) {
        showMessage(msgText(QStringLiteral("Diese Land/PLZ-Kombination existiert bereits!")), msgCritical);
        return;
    }
    if (IsEmptyOrNull(ort) || IsEmptyOrNull(plz) || IsEmptyOrNull(land)) {
        showMessage(msgText(QStringLiteral("Sie müssen für den Ort sowohl PLZ wie auch Landeskennzahl und "
                                           "Ortsnamen eingeben!")),
                    msgCritical);
        return;
    }
    // A failure keeps the row in its edit so the user may correct and try again.
    if (!edit().store(QStringLiteral("cmdOK_Click"))) return;
    m_land = land;
    m_plz = plz;
    m_ort = ort;
    m_notSaved = false;
    accept();
}

} // namespace kivra
