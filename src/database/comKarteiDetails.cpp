/*
 * Provides the modal form for one card index entry and stores it through comKarteiSave when the
 * user confirms. The C++ constructor builds and connects the widgets, and constructor() then
 * selects the entry and fills the fields. Until OK the fields' texts are the only working copy, so
 * cancelling leaves the settings unchanged. ok() records the number, folder and saved flag, which
 * the caller reads through getNr, getOrdner and wasChanged after the dialog has closed. Double
 * clicks, the Delete key and dropped folders are handled in eventFilter, partly by clicking the
 * same buttons the user sees.
 */
#include "database/comKarteiDetails.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comFunctions.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "database/comKartei.h"
#include "shell_ui/comColor.h"
#include "shell_ui/comPictureHandling.h"
#include "shell_ui/comSelectDialogs.h"

#include <QDir>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace kivra {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLineEdit* makeField(QWidget* parent, const char* name, int widthTwips) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setMinimumWidth(designPixels(widthTwips));
    return f;
}

QToolButton* makeToolButton(QWidget* parent, const char* name, const QString& toolTip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumSize(designPixels(315), designPixels(315));
    b->setToolTip(toolTip);
    return b;
}

// Splits the colour number that comColorFromHex and ShowColorDlg deliver into the separate
// channels QColor expects.
QColor colourOf(qint32 value) {
    return QColor(comColorRed(value), comColorGreen(value), comColorBlue(value));
}

void paintSwatch(QLineEdit* field, const QColor& colour) {
    QPalette p = field->palette();
    p.setColor(QPalette::Base, colour);
    // The text is drawn in the background colour: the field shows the colour, not its digits.
    p.setColor(QPalette::Text, colour);
    field->setPalette(p);
}

} // namespace

// The converted path is kept only if it begins with the placeholder. With any other result the
// file is returned exactly as it came in. openLogo and selectLogo undo the conversion with
// expandPlaceholders.
QString karteiLogoPath(const QString& file) {
    const QString placeholder = QStringLiteral("[Programmordner]");
    const QString stored = toFolderPlaceholder(file, placeholder);
    return stored.startsWith(placeholder) ? stored : file;
}

comKarteiDetails::comKarteiDetails(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comKarteiDetails")) {
    setWindowTitle(QStringLiteral("Kartei"));

    Label1 = makeLabel(this, "Label1", QStringLiteral("Bezeichnung"));
    fldNAME = makeField(this, "fldNAME", 3915);
    Label2 = makeLabel(this, "Label2", QStringLiteral("DB-Ordner"));
    fldORDNER = makeField(this, "fldORDNER", 3915);
    // Typed, chosen or dropped: the folder is the field's text.
    fldORDNER->setAcceptDrops(true);
    cmdSelectOrdner = makeToolButton(this, "cmdSelectOrdner", QStringLiteral("Ordner dieser Kartei wählen"));
    cmdSelectOrdner->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Label3 = makeLabel(this, "Label3", QStringLiteral("Hintergrundfarbe"));
    Label3->setToolTip(QStringLiteral("Farbe des Fensterhintergrunds"));
    fldFARBE = makeField(this, "fldFARBE", 990);
    // Equal minimum and maximum widths fix the field's size, so it does not grow with the
    // stretching column it sits in.
    fldFARBE->setMaximumWidth(fldFARBE->minimumWidth());
    fldFARBE->setAlignment(Qt::AlignCenter);
    Label4 = makeLabel(this, "Label4", QStringLiteral("Logo-Bilddatei"));
    fldLOGO = makeField(this, "fldLOGO", 3915);
    // The path can therefore only come from the settings or from selectLogo, which puts it into
    // its stored form. Code can still change the text, as the Delete key handling does.
    fldLOGO->setReadOnly(true);
    {
        QPalette p = fldLOGO->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Light));
        fldLOGO->setPalette(p);
    }
    cmdSelectLogo = makeToolButton(this, "cmdSelectLogo", QStringLiteral("Bilddatei als Logo wählen"));
    cmdSelectLogo->setText(QStringLiteral("..."));
    cmdOpenLogo = makeToolButton(this, "cmdOpenLogo", QStringLiteral("Bilddatei zum Anzeigen öffnen"));
    cmdOpenLogo->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Has to come before the button row is laid out, because both button pointers are null until
    // here.
    makeOkCancel(cmdOK, cmdCancel, 1095, [this] { ok(); });

    // Labels, fields and buttons in columns: the labels take the width their texts need, at
    // any font size. The window keeps the size the layout gives it.
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(fldNAME, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(fldORDNER, 1, 1);
    grid->addWidget(cmdSelectOrdner, 1, 2);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(fldFARBE, 2, 1, Qt::AlignLeft);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(fldLOGO, 3, 1);
    grid->addWidget(cmdSelectLogo, 3, 2);
    grid->addWidget(cmdOpenLogo, 3, 3);
    auto* buttons = new QHBoxLayout;
    // The leading stretch takes the spare width and pushes both buttons to the right.
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 4, 0, 1, 4);
    grid->setRowMinimumHeight(4, designPixels(375) + grid->verticalSpacing());
    grid->setColumnStretch(1, 1);

    // QLineEdit has no signal for a double click or a drop, so these three fields send their
    // events through eventFilter. fldNAME keeps the normal behaviour.
    for (QWidget* w :
         {static_cast<QWidget*>(fldORDNER), static_cast<QWidget*>(fldFARBE), static_cast<QWidget*>(fldLOGO)})
        w->installEventFilter(this);
    connect(cmdSelectOrdner, &QToolButton::clicked, this, &comKarteiDetails::selectOrdner);
    connect(cmdSelectLogo, &QToolButton::clicked, this, &comKarteiDetails::selectLogo);
    connect(cmdOpenLogo, &QToolButton::clicked, this, &comKarteiDetails::openLogo);
    // Emitted on Return or when the focus leaves, so a half-typed value is not painted as a
    // colour.
    connect(fldFARBE, &QLineEdit::editingFinished, this, &comKarteiDetails::validateFarbe);
    scaleNow();
}

// An ordinary method despite its name, called once the object exists and before it is run. It
// takes "00" for a new entry or the number of an existing one.
void comKarteiDetails::constructor(const QString& l_knr) {
    m_number = l_knr;
    loadEntry();
}

void comKarteiDetails::loadEntry() {
    if (m_number != QLatin1String("00")) {
        setWindowTitle(QStringLiteral("Kartei bearbeiten..."));
        fldNAME->setText(karteiValue(m_number, QStringLiteral("Kartei")));
        fldORDNER->setText(karteiValue(m_number, QStringLiteral("Ordner")));
        fldFARBE->setText(karteiValue(m_number, QStringLiteral("Hintergrundfarbe")));
        fldLOGO->setText(karteiValue(m_number, QStringLiteral("Hintergrundbild")));
    } else {
        setWindowTitle(QStringLiteral("Neue Kartei..."));
        for (QLineEdit* f : {fldNAME, fldORDNER, fldFARBE, fldLOGO})
            f->clear();
    }
    // Setting the text from code does not emit editingFinished, so the swatch has to be painted by
    // hand.
    validateFarbe();
    cmdOpenLogo->setEnabled(!IsEmptyOrNull(fldLOGO->text()));
    // Loading starts over: a save made earlier with the same object no longer counts as a change.
    m_notSaved = true;
}

// Built from the folder stored by ok(), not from the field, so text typed and then cancelled never
// reaches the caller. It is empty until a save succeeds.
QString comKarteiDetails::getOrdner() const {
    return karteiFolderWithSeparator(m_savedFolder);
}

void comKarteiDetails::formLoad() {
    // After the pending events, so the folder choice stands over the shown window.
    QTimer::singleShot(0, this, [this] { firstActivation(); });
}

void comKarteiDetails::firstActivation() {
    // The test is on the name and not on the number: an entry loaded with a name skips the folder
    // choice.
    if (!IsEmptyOrNull(fldNAME->text())) return;
    // A new entry starts with choosing its folder.
    cmdSelectOrdner->setFocus();
    // click() runs selectOrdner before it returns. If the user cancels there, the focus stays on
    // this button; after a choice it moves to OK.
    cmdSelectOrdner->click();
}

void comKarteiDetails::selectOrdner() {
    // The choice opens at the folder in the field, otherwise at baseFolder, and at the home
    // directory if that is blank too.
    QString start = IsEmptyOrNull(fldORDNER->text()) ? baseFolder : fldORDNER->text();
    if (IsEmptyOrNull(start)) start = QDir::homePath();
    const QString caption =
        (m_number == QLatin1String("00") ? QStringLiteral("Neuen ") : QStringLiteral("Anderen ")) +
        QStringLiteral("DB-Ordner wählen...");
    const QString folder = comSelectDirectory(start, caption, QString());
    if (IsEmptyOrNull(folder)) return;
    fldORDNER->setText(folder);
    // The name is only suggested when the field is blank: "/srv/kunden" gives "kunden", while a
    // name the user typed stays.
    if (IsEmptyOrNull(fldNAME->text())) fldNAME->setText(karteiNameOfFolder(folder));
    cmdOK->setFocus();
}

void comKarteiDetails::selectFarbe() {
    const double chosen = ShowColorDlg(comColorFromHex(fldFARBE->text()), this);
    // A negative result means no colour was chosen, and the field keeps its text and swatch.
    if (chosen < 0) return;
    fldFARBE->setText(comColorToHex(chosen));
    paintSwatch(fldFARBE, colourOf(static_cast<qint32>(chosen)));
}

// Only repaints the swatch; no input is refused or rewritten. A blank field shows the palette's
// dark colour, which stands for no colour of its own and is not stored.
void comKarteiDetails::validateFarbe() {
    if (IsEmptyOrNull(fldFARBE->text()))
        paintSwatch(fldFARBE, palette().color(QPalette::Dark));
    else
        paintSwatch(fldFARBE, colourOf(comColorFromHex(fldFARBE->text())));
}

void comKarteiDetails::selectLogo() {
    const QString current = fldLOGO->text();
    // The field may hold the placeholder form, which must be expanded before its folder can be
    // taken.
    const QString folder = IsEmptyOrNull(current) ? baseFolder : GetFolder(expandPlaceholders(current));
    const QString filter = getFileFilter(QStringLiteral("Bilddateien")) + QLatin1Char('|') +
                           getFileFilter(QStringLiteral("Icons")) + QLatin1Char('|') +
                           getFileFilter(QStringLiteral("*.*"));
    const QString file =
        FileOpen(filter, QStringLiteral("Bilddatei als Logo auswählen..."), folder, QString(), this, true);
    // A file name that does not exist is treated like a cancelled choice, so the logo set before
    // remains.
    if (IsEmptyOrNull(file) || !FileExists(file)) return;
    fldLOGO->setText(karteiLogoPath(file));
    cmdOpenLogo->setEnabled(true);
}

void comKarteiDetails::openLogo() {
    // Delete can empty the field while the button stays enabled, so the text is checked again
    // here.
    if (IsEmptyOrNull(fldLOGO->text())) return;
    const QString path = expandPlaceholders(fldLOGO->text());
    // The picture may have been moved or deleted since it was stored. The message then shows the
    // expanded path, the one that was looked for.
    if (FileExists(path))
        openDocument(path);
    else
        showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {path}), msgCritical);
}

void comKarteiDetails::ok() {
    if (IsEmptyOrNull(fldORDNER->text()) || IsEmptyOrNull(fldNAME->text())) {
        showMessage(
            msgText(QStringLiteral("Für eine Kartei werden die Bezeichnung und der Ordner benötigt!")),
            msgInformation);
        if (IsEmptyOrNull(fldNAME->text())) fldNAME->setFocus();
        return;
    }
    const QString number =
        comKarteiSave(fldNAME->text(), fldORDNER->text(), fldFARBE->text(), fldLOGO->text(), m_number);
    // This can only happen for a new entry, as an existing number is returned unchanged. The
    // dialog stays open with its input intact.
    if (number.isEmpty()) {
        showMessage(msgText(QStringLiteral("Es können höchstens 10 Karteien angelegt werden!")),
                    msgInformation);
        return;
    }
    // From here on the object describes the stored entry: "00" is replaced by the number it
    // received, for instance "03". All three values are set before accept() ends the modal run,
    // after which the caller reads them.
    m_number = number;
    m_savedFolder = fldORDNER->text();
    m_notSaved = false;
    accept();
}

// Returning true keeps the event from the field. What is not handled here goes on to the base
// class.
bool comKarteiDetails::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        if (watched == fldFARBE) {
            selectFarbe();
            return true;
        }
        // Only an empty folder field opens the choice on a double click.
        if (watched == fldORDNER && IsEmptyOrNull(fldORDNER->text())) {
            cmdSelectOrdner->click();
            return true;
        }
        if (watched == fldLOGO && IsEmptyOrNull(fldLOGO->text())) {
            cmdSelectLogo->click();
            return true;
        }
        // In a filled field the double click is swallowed, so it neither opens a dialog nor
        // selects a word.
        if (watched == fldORDNER || watched == fldLOGO) return true;
    } else if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Delete empties the whole colour, wherever the cursor stands. In the folder field the key
        // is not caught and edits the text as usual.
        if (watched == fldFARBE) {
            fldFARBE->clear();
            validateFarbe();
            return true;
        }
        if (watched == fldLOGO) {
            // A read-only field ignores Delete by itself, so this is how the user removes a logo.
            fldLOGO->clear();
            return true;
        }
    } else if (watched == fldORDNER && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
        // The cast holds for both event types, since Qt derives the drag enter and drag move
        // events from QDropEvent. Drags without URLs are left to the normal handling.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (watched == fldORDNER && type == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // Exactly one local item replaces the text. Two dropped folders or a web address leave the
        // field as it was, though the drop is still accepted.
        if (urls.size() == 1 && urls.first().isLocalFile()) fldORDNER->setText(urls.first().toLocalFile());
        drop->acceptProposedAction();
        return true;
    }
    return comDialogForm::eventFilter(watched, event);
}

} // namespace kivra
