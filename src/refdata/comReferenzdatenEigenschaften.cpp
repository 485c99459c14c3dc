#include "refdata/comReferenzdatenEigenschaften.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comNetwork.h"
#include "common/comNurDeutsch.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "platform/dao/Recordset.h"
#include "refdata/comReferenzdaten.h"
#include "shell_ui/comFormResizeController.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kivra {

namespace {

const QString joint = QStringLiteral(" = ");

} // namespace

comReferenzdatenEigenschaften::comReferenzdatenEigenschaften(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("comReferenzdatenEigenschaften"));
    registerForm(this);

    labRefDat = new QLabel(QStringLiteral("Daten"), this);
    labRefDat->setObjectName(QStringLiteral("labRefDat"));
    fldREFDAT = new QLineEdit(this);
    fldREFDAT->setObjectName(QStringLiteral("fldREFDAT"));
    fldREFDAT2 = new QLineEdit(this);
    fldREFDAT2->setObjectName(QStringLiteral("fldREFDAT2"));
    fldREFDAT2->hide();
    labRefDat->setBuddy(fldREFDAT);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    for (QPushButton* b : {cmdOK, cmdCancel})
        b->setMinimumSize(designPixels(1200), designPixels(375));

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(labRefDat);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(designPixels(150));
    boxes->addWidget(fldREFDAT);
    boxes->addWidget(fldREFDAT2);
    layout->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    fldREFDAT->setMinimumWidth(designPixels(5400));

    connect(cmdOK, &QPushButton::clicked, this, &comReferenzdatenEigenschaften::save);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), false);
    comSetLocals(this, true);
}

comReferenzdatenEigenschaften::~comReferenzdatenEigenschaften() {
    closeRecord();
}

void comReferenzdatenEigenschaften::constructor(const QString& l_refdat, const QString& l_tabelle,
                                                const QString& l_feld, const QString& l_art,
                                                const QString& l_titel) {
    m_refdat = l_refdat;
    m_opened = l_refdat;
    m_art = l_art;
    m_titel = l_titel;
    m_valid = referenceListNames(l_tabelle, l_feld, m_tabelle, m_feld);
    if (MaxLen == 0) MaxLen = 120;
    MaxLen2 = 0;
}

void comReferenzdatenEigenschaften::limitTyping(QLineEdit* box, int maxLength) {
    // QLineEdit's own maxLength would cut a longer stored value when it is loaded; the limit
    // holds for typing only, so an edit may not make the text longer than the limit, while a
    // loaded longer text stays whole and may be shortened.
    box->setProperty("refdatMaxLen", maxLength);
    box->setProperty("refdatLast", box->text());
    connect(box, &QLineEdit::textChanged, box, [box] {
        const int limit = box->property("refdatMaxLen").toInt();
        const QString last = box->property("refdatLast").toString();
        const QString now = box->text();
        if (box->isModified() && now.size() > limit && now.size() > last.size()) {
            const int cursor = qMax(0, box->cursorPosition() - (now.size() - last.size()));
            const QSignalBlocker block(box);
            box->setText(last);
            box->setCursorPosition(cursor);
            box->setModified(true);
            return;
        }
        box->setProperty("refdatLast", now);
    });
}

void comReferenzdatenEigenschaften::loadRecord() {
    if (m_loaded) return;
    m_loaded = true;
    if (MaxLen <= 0) MaxLen = 120;
    if (MaxLen2 > 0) {
        // The boxes share the first box's width by their lengths.
        const double w = 5400;
        const double total = MaxLen + MaxLen2;
        fldREFDAT->setMinimumWidth(designPixels(qMax(300.0, MaxLen * w / total - 300)));
        fldREFDAT->setMaximumWidth(fldREFDAT->minimumWidth());
        fldREFDAT2->setFixedWidth(designPixels(MaxLen2 * w / total + 150));
        fldREFDAT2->show();
    }

    if (m_valid) {
        const QString sql = QStringLiteral("SELECT * FROM ") + m_tabelle + QStringLiteral(" WHERE ") +
                            referenceValueCondition(m_feld, m_refdat, m_art);
        try {
            if (globalDatabase) m_rs = globalDatabase->OpenRecordset(sql, dao::dbOpenDynaset);
        } catch (...) {
            writeLog(
                errorLogLine(QStringLiteral("comReferenzdatenEigenschaften.Form_Load"), currentFailure()));
            m_rs.reset();
        }
    }

    QString caption;
    if (!m_refdat.isEmpty()) {
        QString text;
        try {
            if (m_rs && !m_rs->isEOF()) text = CStrErrorless(m_rs->value(m_feld));
        } catch (...) {
        }
        const int at = text.indexOf(joint);
        if (MaxLen2 > 0 && at >= 0) {
            fldREFDAT->setText(text.left(at));
            fldREFDAT2->setText(text.mid(at + joint.size()));
        } else {
            fldREFDAT->setText(text);
        }
        caption = IsEmptyOrNull(m_titel) ? QStringLiteral("Daten ändern...")
                                         : m_titel + QStringLiteral(" ändern...");
        m_editable = m_rs && comTryEdit(*m_rs);
    } else {
        caption = IsEmptyOrNull(m_titel) ? QStringLiteral("Neue Daten eingeben ...")
                                         : m_titel + QStringLiteral(" neu...");
        m_editable = m_rs && comTryAddNew(*m_rs);
    }
    if (!IsEmptyOrNull(m_titel)) labRefDat->setText(m_titel);
    caption = msgText(caption);
    if (!m_editable) {
        caption += QStringLiteral("  (") + msgText(QStringLiteral("schreibgeschützt")) + QLatin1Char(')');
        cmdOK->setEnabled(false);
    }
    setWindowTitle(caption);
    limitTyping(fldREFDAT, MaxLen);
    if (MaxLen2 > 0) limitTyping(fldREFDAT2, MaxLen2);
    fldREFDAT->selectAll();
    fldREFDAT->setFocus();
}

void comReferenzdatenEigenschaften::showEvent(QShowEvent* event) {
    loadRecord();
    QDialog::showEvent(event);
}

void comReferenzdatenEigenschaften::save() {
    if (!m_editable || !m_rs) return;
    const QString text = fldREFDAT->text();
    if (text.isEmpty()) {
        showMessage(msgText(QStringLiteral("Geben Sie bitte einen Wert ein!")), msgCritical);
        fldREFDAT->setFocus();
        return;
    }
    // The lists compare without case, so a change of capitals alone keeps the value itself and
    // is no duplicate.
    if (text.compare(m_opened, Qt::CaseInsensitive) != 0 &&
        comReferenzdatenExists(text, m_tabelle, m_feld, m_art)) {
        showMessage(msgText(QStringLiteral("Dieser Datensatz existiert bereits!")), msgCritical);
        fldREFDAT->setFocus();
        return;
    }
    try {
        if (!IsEmptyOrNull(m_art)) m_rs->setValue(QStringLiteral("ART"), Variant(m_art));
        // Only a new value is numbered: it lands at the end of a sortable list. A changed value
        // keeps its place, which the user sets with the arrows of the list.
        if (m_rs->EditMode() == dao::dbEditAdd &&
            FieldExists(globalDatabase, m_tabelle, QStringLiteral("SORT"))) {
            QString count = QStringLiteral("SELECT * FROM ") + m_tabelle;
            if (!IsEmptyOrNull(m_art)) count += QStringLiteral(" WHERE ") + referenceKindCondition(m_art);
            m_rs->setValue(QStringLiteral("SORT"),
                           Variant(static_cast<qint16>(DCount(count, globalDatabase))));
        }
        m_rs->setValue(m_feld, Variant(MaxLen2 > 0 ? text + joint + fldREFDAT2->text() : text));
        m_rs->Update();
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comReferenzdatenEigenschaften.cmdOK_Click"), currentFailure()));
        showMessage(
            msgText(QStringLiteral(
                "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!")),
            msgCritical);
        return;
    }
    m_saved = true;
    m_refdat = text;
    accept();
}

void comReferenzdatenEigenschaften::closeRecord() {
    if (!m_rs) return;
    try {
        if (m_rs->EditMode() != dao::dbEditNone) m_rs->CancelUpdate();
        m_rs->Close();
    } catch (...) {
    }
    m_rs.reset();
}

void comReferenzdatenEigenschaften::done(int result) {
    closeRecord();
    QDialog::done(result);
}

} // namespace kivra
