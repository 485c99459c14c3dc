/*
 * Shows a small RTF editor in a dialog and also runs it unattended to fill a template, print it
 * and save the result. The bytes last loaded are kept beside the QTextEdit document and stay the
 * source until the user edits; after an edit the source is written anew from the document. The
 * enabled state of cmdSave doubles as the mark for unsaved changes, which opening another file and
 * closing both check. A caller sets the file names, variables and action letters before the modal
 * show, because formLoad reads them to choose what to load and which actions to run. Cursor and
 * selection changes lead back to refreshToolbar, which derives the button states from the selected
 * text.
 */
#include "documents/comMinitext.h"
#include "platform/variant/comTempFiles.h"

#include "common/comConvert.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/printer/PrintJob.h"
#include "platform/printer/Printers.h"
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comWholeFile.h"
#include "printing/comTDBGridPrinter.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

#include <unistd.h>

namespace kivra {

namespace {

// Serves both as the settings section, for the indents and the window placement, and as the prefix
// of this dialog's log lines, so a change here loses the values users have stored.
const QString kSection = QStringLiteral("RTF-Textverarbeitung");
const QString kApp = QStringLiteral("Kivra");
const QString kCaption = QStringLiteral("Textverarbeitung");
const QString kFilter = QStringLiteral("Textdatei (*.rtf)|*.rtf");
// Asked before openFile replaces the text and before reject closes the window.
const QString kDiscard =
    QStringLiteral("Die Datei wurde geändert und noch nicht gespeichert! Die Änderungen wirklich verwerfen?");
const QString kNotSaved = QStringLiteral("Die Datei '$0' konnte nicht gespeichert werden!");
// What the common dialog reported when the user cancelled it.
const RuntimeError kCancelled{32755, QStringLiteral("Abbrechen wurde ausgewählt.")};

// One attribute over a selection: its value when all of the selection has the same.
template <typename T> struct OneValue {
    // Empty until the first add, so "nothing seen yet" is told apart from a real value such as
    // false or 0.
    std::optional<T> value;
    // Once set it stays set: after true, false, true the selection still counts as mixed.
    bool mixed = false;
    void add(const T& v) {
        if (!value)
            value = v;
        else if (!(*value == v))
            mixed = true;
    }
    // False for a mixed selection and also when nothing was added, as with a selection that covers
    // no text fragment.
    bool one() const { return value && !mixed; }
    // The fallback stands for both "mixed" and "nothing seen"; a caller that must tell a real
    // value from the fallback asks one() first.
    T orElse(const T& other) const { return one() ? *value : other; }
};

// A snapshot of the formatting at one moment. It does not follow the editor, so each command takes
// a new one before it decides what to change.
struct SelectionState {
    OneValue<bool> bold, italic, underline, strike, bullet;
    OneValue<QString> family;
    OneValue<double> size;
    OneValue<QColor> colour;
    OneValue<int> alignment;
    OneValue<int> indentTwips;
};

// Walks the paragraphs the selection touches and feeds each attribute into its OneValue. Paragraph
// attributes come from whole blocks, character attributes from the fragments inside the selection.
// The toolbar, the toggles and the font dialog all decide from this result.
SelectionState selectionState(QTextEdit* edit) {
    SelectionState s;
    const QTextCursor cursor = edit->textCursor();
    auto addChar = [&s, edit](const QTextCharFormat& f) {
        s.bold.add(f.fontWeight() >= QFont::DemiBold);
        s.italic.add(f.fontItalic());
        s.underline.add(f.fontUnderline());
        s.strike.add(f.fontStrikeOut());
        // Text that names no family or size of its own is shown in the document's default font, so
        // that font's values are counted; otherwise such text would seem to differ from text that
        // names the same font.
        const QStringList families = f.fontFamilies().toStringList();
        s.family.add(families.isEmpty() ? edit->document()->defaultFont().family() : families.first());
        s.size.add(f.fontPointSize() > 0 ? f.fontPointSize() : edit->document()->defaultFont().pointSizeF());
        s.colour.add(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor());
    };
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextDocument* doc = edit->document();
    const QTextBlock last = doc->findBlock(end);
    // The block holding the selection's end is included even when the selection stops at its very
    // start, so that paragraph counts for alignment, indent and bullet. The bullet command walks
    // the same range.
    for (QTextBlock b = doc->findBlock(start); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        s.alignment.add(static_cast<int>(bf.alignment() & Qt::AlignHorizontal_Mask));
        // Whole twips are compared instead of the margin's floating-point pixels, so rounding
        // noise cannot make equal indents look mixed.
        s.indentTwips.add(static_cast<int>(std::lround(bf.leftMargin() * rtf::twipsPerPixel)));
        s.bullet.add(b.textList() != nullptr);
        if (cursor.hasSelection()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Fragments that merely touch the selection are left out. With a selection from 5
                // to 8, a fragment at 0 of length 5 ends at 5 and is skipped, as is one that
                // begins at 8; a fragment at 4 of length 2 reaches in and counts.
                if (f.position() + f.length() <= start || f.position() >= end) continue;
                addChar(f.charFormat());
            }
        }
        if (b == last) break;
    }
    // Without a selection no fragment was visited; the format at the cursor fills the character
    // attributes, so the toolbar shows what typing there would use.
    if (!cursor.hasSelection()) addChar(cursor.charFormat());
    return s;
}

// The parent owns the button. The object name is set so that it can be found by name.
QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    if (!tip.isEmpty()) b->setToolTip(tip);
    b->setFixedSize(designPixels(345), designPixels(315));
    // A click must not take the keyboard focus from the text, where the user goes on typing.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The theme's printer, or a small printer drawn here: no font need hold a printer sign.
QIcon printIcon() {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
    if (!themed.isNull()) return themed;
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    // With a one pixel pen drawRect covers one pixel more than its width and height: 7 by 5 from
    // (4, 1) reaches x 11 and y 6. The shapes overlap, so their order matters: the body covers the
    // foot of the sheet going in, and the printed sheet lies over the body.
    p.drawRect(4, 1, 7, 5); // the sheet going in
    p.setBrush(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(1, 5, 13, 6); // the body
    p.setBrush(Qt::white);
    p.drawRect(4, 9, 7, 5); // the printed sheet
    p.setPen(QColor(0x20, 0xA0, 0x20));
    p.drawPoint(12, 7); // the lamp
    // The painter has to let go of the pixmap before the icon is made from it.
    p.end();
    return QIcon(picture);
}

} // namespace

// Builds the menu, toolbar and text field and wires them. No file is read here, since the caller
// sets the file names only after construction; formLoad does the loading.
comMinitextDialog::comMinitextDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comMinitextDialog"), QString(), Qt::Dialog) {
    setWindowTitle(kCaption);
    setPlainBackground();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* menuBar = new QMenuBar(this);
    QMenu* datei = menuBar->addMenu(QStringLiteral("&Datei"));
    auto action = [this, datei](const char* name, const QString& text, const QKeySequence& key) {
        QAction* a = datei->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        // The action belongs to the window as well as to the menu, so its shortcut does not depend
        // on the menu being open.
        addAction(a);
        return a;
    };
    Datei_Oeffnen = action("Datei_Oeffnen", QStringLiteral("&Öffnen..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    Datei_Speichern =
        action("Datei_Speichern", QStringLiteral("&Speichern..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    datei->addSeparator();
    Datei_SpeichernUnter =
        action("Datei_SpeichernUnter", QStringLiteral("&Speichern unter..."), QKeySequence(Qt::Key_F12));
    datei->addSeparator();
    Datei_Drucken =
        action("Datei_Drucken", QStringLiteral("&Drucken..."), QKeySequence(Qt::CTRL | Qt::Key_P));
    datei->addSeparator();
    Datei_Beenden = action("Datei_Beenden", QStringLiteral("&Beenden"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    layout->setMenuBar(menuBar);

    picToolbar = new QWidget(this);
    picToolbar->setObjectName(QStringLiteral("picToolbar"));
    // The bar's layout leaves it out of the scaling: it takes the form size itself.
    picToolbar->setFixedHeight(designPixels(390));
    auto* bar = new QHBoxLayout(picToolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(1);
    QStyle* st = style();
    cmdOpen = toolButton(picToolbar, QStringLiteral("cmdOpen"), QString(), QString());
    cmdOpen->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    cmdSave = toolButton(picToolbar, QStringLiteral("cmdSave"), QString(), QString());
    cmdSave->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    cmdPrint = toolButton(picToolbar, QStringLiteral("cmdPrint"), QString(), QStringLiteral("Drucken"));
    cmdPrint->setIcon(printIcon());
    bar->addWidget(cmdOpen);
    bar->addWidget(cmdSave);
    bar->addWidget(cmdPrint);
    bar->addSpacing(6);
    const QString formatTexts[] = {QStringLiteral("F"), QStringLiteral("K"), QStringLiteral("U"),
                                   QStringLiteral("A")};
    const QString formatTips[] = {QStringLiteral("Fettschrift (Bold)"),
                                  QStringLiteral("Kursivschrift (Italic)"),
                                  QStringLiteral("Unterstrichen (Underline)"), QStringLiteral("Schriftart")};
    for (int i = 0; i < 4; ++i) {
        cmdFormat[i] =
            toolButton(picToolbar, QStringLiteral("cmdFormat_%1").arg(i), formatTexts[i], formatTips[i]);
        cmdFormat[i]->setProperty("index", i);
        // The first three are on/off formats whose state refreshToolbar shows; the fourth opens
        // the font dialog and has no state to hold down.
        if (i < 3) cmdFormat[i]->setCheckable(true);
        bar->addWidget(cmdFormat[i]);
    }
    QFont f = cmdFormat[0]->font();
    f.setBold(true);
    cmdFormat[0]->setFont(f);
    f = cmdFormat[1]->font();
    f.setItalic(true);
    cmdFormat[1]->setFont(f);
    f = cmdFormat[2]->font();
    f.setUnderline(true);
    cmdFormat[2]->setFont(f);
    lblFont = new QLabel(QStringLiteral("Schriftart"), picToolbar);
    lblFont->setObjectName(QStringLiteral("lblFont"));
    lblFont->setFixedWidth(designPixels(2400));
    bar->addWidget(lblFont);
    const QString paraTexts[] = {QStringLiteral("⇤"), QStringLiteral("≡"), QStringLiteral("⇥"),
                                 QStringLiteral("☰"), QStringLiteral("•"), QStringLiteral("→"),
                                 QStringLiteral("←")};
    const QString paraTips[] = {QStringLiteral("Linksbündig"),        QStringLiteral("Zentriert"),
                                QStringLiteral("Rechtsbündig"),       QStringLiteral("Blocksatz"),
                                QStringLiteral("Aufzählungszeichen"), QStringLiteral("Einzug vergrößern"),
                                QStringLiteral("Einzug verkleinern")};
    for (int i = 0; i < 7; ++i) {
        cmdAbsatz[i] =
            toolButton(picToolbar, QStringLiteral("cmdAbsatz_%1").arg(i), paraTexts[i], paraTips[i]);
        if (i <= 4) cmdAbsatz[i]->setCheckable(true);
        bar->addWidget(cmdAbsatz[i]);
    }
    // Hidden but still created, so the positions after it keep their numbers: paragraphCommand
    // takes 4 as bullet, 5 and 6 as the indents, and has no case for 3.
    cmdAbsatz[3]->hide();
    cmdFont = new QToolButton(picToolbar);
    cmdFont->setObjectName(QStringLiteral("cmdFont"));
    cmdFont->setText(QStringLiteral("&Schriftart"));
    cmdFont->hide();
    bar->addStretch();
    layout->addWidget(picToolbar);

    rtbText = new QTextEdit(this);
    rtbText->setObjectName(QStringLiteral("rtbText"));
    rtbText->setAcceptRichText(true);
    layout->addWidget(rtbText, 1);

    connect(cmdOpen, &QToolButton::clicked, this, &comMinitextDialog::openFile);
    connect(cmdSave, &QToolButton::clicked, this, &comMinitextDialog::saveFile);
    connect(cmdPrint, &QToolButton::clicked, this, &comMinitextDialog::printFile);
    connect(Datei_Oeffnen, &QAction::triggered, this, &comMinitextDialog::openFile);
    connect(Datei_Speichern, &QAction::triggered, this, &comMinitextDialog::saveFile);
    connect(Datei_SpeichernUnter, &QAction::triggered, this, &comMinitextDialog::saveFileAs);
    connect(Datei_Drucken, &QAction::triggered, this, &comMinitextDialog::printFile);
    connect(Datei_Beenden, &QAction::triggered, this, &comMinitextDialog::reject);
    for (int i = 0; i < 3; ++i)
        connect(cmdFormat[i], &QToolButton::clicked, this, [this, i] { toggleFormat(i); });
    connect(cmdFormat[3], &QToolButton::clicked, this, &comMinitextDialog::fontDialog);
    connect(cmdFont, &QToolButton::clicked, this, &comMinitextDialog::fontDialog);
    for (int i = 0; i < 7; ++i)
        connect(cmdAbsatz[i], &QToolButton::clicked, this, [this, i] { paragraphCommand(i); });
    // Text and formatting changes both arrive here. The kept source no longer matches the document
    // from then on, and the enabled save button marks the text as unsaved. Changes made by
    // setRtfSource are skipped, as it sets both marks itself.
    connect(rtbText, &QTextEdit::textChanged, this, [this] {
        if (m_loading) return;
        m_sourceCurrent = false;
        cmdSave->setEnabled(true);
    });
    // refreshToolbar sets the buttons with setChecked, which emits no clicked signal, so showing a
    // state does not run the command behind the button.
    connect(rtbText, &QTextEdit::cursorPositionChanged, this, &comMinitextDialog::refreshToolbar);
    connect(rtbText, &QTextEdit::selectionChanged, this, &comMinitextDialog::refreshToolbar);

    resize(pixelsFromTwips(10500), pixelsFromTwips(7500));
}

// The stored place starts from where the dialog's own show put the window, so it is read once
// that show has placed it.
void comMinitextDialog::showEvent(QShowEvent* event) {
    comDialogForm::showEvent(event);
    // A later show of the same dialog must not move the window back from where the user has put
    // it.
    if (m_placed) return;
    m_placed = true;
    m_placement = restoreFormPlacement(this, kSection, nullptr);
}

// Chooses the starting text: with a template and a filename the template is loaded and the
// filename is only the target; with a filename alone that file is edited. Actions run after
// loading, and the window closes itself if they contain C.
void comMinitextDialog::formLoad() {
    if (!vorlage.isEmpty() && !filename.isEmpty()) {
        setCaptionFor(filename);
        // A template refused is filled, printed and saved as nothing: the window only closes.
        if (!loadTemplate(vorlage))
            sActions = sActions.contains(QLatin1Char('C')) ? QStringLiteral("C") : QString();
    } else if (!filename.isEmpty()) {
        setCaptionFor(filename);
        loadFile(filename);
        // setRtfSource enables saving for any text it sets, so a file just read has to be marked
        // as unchanged again.
        cmdSave->setEnabled(false);
    }
    // The setting is held in twips, 200 unless stored otherwise, while the document wants pixels.
    // Its indent width is the distance of one list level.
    const double bulletIndent =
        numberFromText(GetSetting(kApp, kSection, QStringLiteral("BulletIndent"), "200"));
    rtbText->document()->setIndentWidth(bulletIndent / rtf::twipsPerPixel);
    // The buttons have to match the loaded text before the user first moves the cursor.
    refreshToolbar();
    if (!sActions.isEmpty()) runActions();
    if (sActions.contains(QLatin1Char('C'))) {
        // The activation that follows the load closes the window; the caller's modal show returns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared first, because reject would otherwise ask about discarding changes and
                // an unattended run would wait for an answer.
                cmdSave->setEnabled(false);
                reject();
            },
            Qt::QueuedConnection);
    }
}

// Runs the letters in the fixed order R, P, S, C, whatever their order in sActions: the
// placeholders are filled before anything is printed or saved.
void comMinitextDialog::runActions() {
    if (sActions.contains(QLatin1Char('R'))) {
        for (const TemplateVariable& row : variablesArray) {
            if (IsEmptyOrNull(row.name)) continue;
            bool encodable = true;
            // The search runs over the RTF bytes, so the name is turned into bytes too: a row
            // named Ort looks for <Ort>. It matches only where those characters stand unbroken in
            // the source; a placeholder with a formatting command in its middle stays as it is.
            const QByteArray placeholder =
                toWindows1252(QLatin1Char('<') + row.name + QLatin1Char('>'), Unmappable::Fail, &encodable);
            if (!encodable) continue; // such a name cannot stand in the source as it is
            // Taken anew for each row, as the previous row has just set it. Since setRtfSource
            // keeps the bytes it was given, the template's own RTF is carried through the loop and
            // is not rewritten from the document.
            QByteArray source = rtfSource();
            // Values are text: escaped, so a backslash or brace cannot change the document.
            source.replace(placeholder, rtf::escapeRtfText(row.value));
            setRtfSource(source);
        }
    }
    if (sActions.contains(QLatin1Char('P'))) printOnCurrentPrinter();
    // The caller learns the outcome from actionSaved, since the window closes either way when C
    // follows. After a failed write the text stays marked as unsaved until C clears the mark.
    if (sActions.contains(QLatin1Char('S'))) {
        actionSaved = writeFile(filename);
        if (actionSaved) cmdSave->setEnabled(false);
    }
    if (sActions.contains(QLatin1Char('C'))) cmdSave->setEnabled(false);
}

// Returns the loaded bytes as they were while the text is unedited, so RTF the editor does not
// model survives a save. After an edit the document is written out instead.
QByteArray comMinitextDialog::rtfSource() const {
    return m_sourceCurrent ? m_source : rtf::writeRtf(rtbText->document());
}

// Puts RTF into the editor and keeps the same bytes as the current source. The text counts as
// unsaved afterwards; callers that only load or restore it set cmdSave back themselves.
void comMinitextDialog::setRtfSource(const QByteArray& source) {
    // The textChanged handler stays out while the reader fills the document, so the steps of
    // loading do not pass for edits by the user.
    m_loading = true;
    rtf::readRtf(source, rtbText->document());
    m_loading = false;
    m_source = source;
    m_sourceCurrent = true;
    // Setting the text is a change, as every change of the text is.
    cmdSave->setEnabled(true);
}

// Returns false and leaves the text alone when the path has no local form or the file cannot be
// opened.
bool comMinitextDialog::loadFile(const QString& path) {
    QString local;
    if (!localPath(path, local)) return false;
    QFile file(local);
    if (!openWithoutWaiting(file, local)) return false;
    setRtfSource(file.readAll());
    return true;
}

// False means refused, with the reason already shown, and formLoad then drops every action but
// closing. A template that is absent or cannot be opened gives true, so the run goes on without
// its text.
bool comMinitextDialog::loadTemplate(const QString& path) {
    QString local;
    if (!localPath(path, local)) return true;
    QString refusal;
    const int fd = openTrustedFile(local, false, &refusal);
    if (fd < 0) {
        if (refusal.isEmpty()) return true; // not there or unreadable: filled as an empty text
        showMessage(refusal, msgExclamation);
        return false;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope; if open
    // fails it has not taken it over, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return true;
    }
    setRtfSource(file.readAll());
    return true;
}

// Writes the current source and reports a failure to the user itself, so callers need only the
// result. An empty path or one without a local form fails as well, with a message that carries no
// further cause.
bool comMinitextDialog::writeFile(const QString& path) {
    QString local;
    QString error, notice;
    // Written beside the target and renamed into place: a failed save leaves the old file whole.
    if (!path.isEmpty() && localPath(path, local) &&
        writeWholeFile(local, rtfSource(), &error, WriteTarget::UserChosen, &notice)) {
        // A save can succeed and still have something to tell the user.
        if (!notice.isEmpty()) showMessage(notice, msgInformation);
        return true;
    }
    showMessage(msgText(kNotSaved, {path}) + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error),
                msgCritical);
    return false;
}

void comMinitextDialog::setCaptionFor(const QString& path) {
    setWindowTitle(kCaption + QStringLiteral(" - ") + path);
}

void comMinitextDialog::logError(const QString& routine, int number, const QString& description) {
    writeLog(kSection + QStringLiteral(": ") + errorLogLine(routine, RuntimeError{number, description}));
}

// Shows the selection's formatting on the toolbar. Mixed attributes show as not set, and the font
// label leaves out what is not uniform. It has to be called after a format command, because such a
// command need not move the cursor and so may trigger no refresh.
void comMinitextDialog::refreshToolbar() {
    const SelectionState s = selectionState(rtbText);
    cmdFormat[0]->setChecked(s.bold.orElse(false));
    cmdFormat[1]->setChecked(s.italic.orElse(false));
    cmdFormat[2]->setChecked(s.underline.orElse(false));
    QString font = s.family.orElse(QString()) + QLatin1Char(' ');
    // The locale writes the number, so 10.5 appears as 10,5 under a German one.
    if (s.size.one()) font += QLocale().toString(*s.size.value);
    lblFont->setText(font);
    // The fallback -1 matches none of the tests below, so mixed alignment leaves all the buttons
    // up, as justified text does. A plain 0 is a paragraph with no alignment of its own and counts
    // as left.
    const int align = s.alignment.orElse(-1);
    cmdAbsatz[0]->setChecked(align == Qt::AlignLeft || align == 0);
    cmdAbsatz[1]->setChecked(align == Qt::AlignHCenter);
    cmdAbsatz[2]->setChecked(align == Qt::AlignRight);
    cmdAbsatz[3]->setChecked(false);
    cmdAbsatz[4]->setChecked(s.bullet.orElse(false));
    rtbText->setFocus();
}

// Index 0 is bold, 1 italic, 2 underline, as in cmdFormat. The format carries just the one
// property, so merging it leaves font, size and the other attributes of the selection as they are.
void comMinitextDialog::toggleFormat(int index) {
    const SelectionState s = selectionState(rtbText);
    QTextCharFormat f;
    // A mixed selection reads as not set, so it becomes set throughout.
    switch (index) {
    case 0:
        f.setFontWeight(s.bold.orElse(false) ? QFont::Normal : QFont::Bold);
        break;
    case 1:
        f.setFontItalic(!s.italic.orElse(false));
        break;
    case 2:
        f.setFontUnderline(!s.underline.orElse(false));
        break;
    default:
        return;
    }
    rtbText->mergeCurrentCharFormat(f);
    refreshToolbar();
}

// Index follows cmdAbsatz: 0 to 2 align, 4 switches the bullet, 5 and 6 change the indent. Each
// merged block format sets a single property, so the paragraphs keep the rest of theirs.
void comMinitextDialog::paragraphCommand(int index) {
    const SelectionState s = selectionState(rtbText);
    QTextCursor cursor = rtbText->textCursor();
    QTextBlockFormat bf;
    auto step = [] {
        return static_cast<int>(
            std::lround(numberFromText(GetSetting(kApp, kSection, QStringLiteral("SelIndent"), "240"))));
    };
    switch (index) {
    case 0:
        bf.setAlignment(Qt::AlignLeft);
        cursor.mergeBlockFormat(bf);
        break;
    case 1:
        bf.setAlignment(Qt::AlignHCenter);
        cursor.mergeBlockFormat(bf);
        break;
    case 2:
        bf.setAlignment(Qt::AlignRight);
        cursor.mergeBlockFormat(bf);
        break;
    case 4: {
        // A partly bulleted selection reads as not bulleted, so the first click bullets all of it
        // and the next one removes them.
        const bool on = !s.bullet.orElse(false);
        QTextDocument* doc = rtbText->document();
        const QTextBlock last = doc->findBlock(cursor.selectionEnd());
        QTextList* list = nullptr;
        // Groups the changes to all paragraphs, so one undo takes the whole command back.
        cursor.beginEditBlock();
        for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
            if (on) {
                // The first paragraph creates the list and the following ones join it, so the
                // selection becomes one list and not one list for each paragraph.
                if (!list) {
                    QTextCursor c(b);
                    QTextListFormat lf;
                    lf.setStyle(QTextListFormat::ListDisc);
                    list = c.createList(lf);
                } else {
                    list->add(b);
                }
            } else if (QTextList* l = b.textList()) {
                l->remove(b);
                QTextCursor c(b);
                QTextBlockFormat plain = b.blockFormat();
                // On leaving a list Qt adds the list's indent to the paragraph's own; without this
                // reset the text would stay shifted after its bullet is gone.
                plain.setIndent(0);
                c.setBlockFormat(plain);
            }
            if (b == last) break;
        }
        cursor.endEditBlock();
        break;
    }
    case 5:
    case 6: {
        // A mixed selection counts from 0; the indent never goes below the margin.
        const int current = s.indentTwips.orElse(0);
        // With the default step of 240 twips, an indent of 100 grows to 340, while decreasing it
        // gives -140 and is held at 0.
        const int twips = std::max(0, index == 5 ? current + step() : current - step());
        bf.setLeftMargin(twips / rtf::twipsPerPixel);
        cursor.mergeBlockFormat(bf);
        break;
    }
    default:
        break;
    }
    refreshToolbar();
}

// Presets the dialog with the attributes that are uniform over the selection and leaves the
// default font's value for mixed ones. Accepting applies family, style and size to the whole
// selection, so mixed formatting becomes uniform.
void comMinitextDialog::fontDialog() {
    const SelectionState s = selectionState(rtbText);
    QFontDialog dialog(this);
    dialog.setObjectName(QStringLiteral("CommonDialog1"));
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    QFont preset = rtbText->document()->defaultFont();
    if (s.family.one()) preset.setFamilies(QStringList{*s.family.value});
    if (s.size.one() && *s.size.value > 0) preset.setPointSizeF(*s.size.value);
    if (s.bold.one()) preset.setBold(*s.bold.value);
    if (s.italic.one()) preset.setItalic(*s.italic.value);
    if (s.strike.one()) preset.setStrikeOut(*s.strike.value);
    if (s.underline.one()) preset.setUnderline(*s.underline.value);
    dialog.setCurrentFont(preset);
    if (execModal(&dialog) != QDialog::Accepted) {
        // Cancelling is logged but not shown to the user, and the text keeps its formatting.
        logError(QStringLiteral("Font"), kCancelled.number, kCancelled.description);
        refreshToolbar();
        return;
    }
    const QFont chosen = dialog.selectedFont();
    QTextCharFormat f;
    f.setFontFamilies(QStringList{chosen.family()});
    // The point size is -1 for a font measured in pixels; the text then keeps the size it has.
    if (chosen.pointSizeF() > 0) f.setFontPointSize(chosen.pointSizeF());
    f.setFontWeight(chosen.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(chosen.italic());
    f.setFontStrikeOut(chosen.strikeOut());
    f.setFontUnderline(chosen.underline());
    rtbText->mergeCurrentCharFormat(f);
    refreshToolbar();
}

void comMinitextDialog::openFile() {
    // Asked before the file dialog opens, so a user who wants to keep the changes does not choose
    // a file in vain.
    if (cmdSave->isEnabled() && !askYesNo(kDiscard, ansNo)) return;
    const QString chosen = FileOpen(kFilter, QStringLiteral("Öffnen"), QString(), filename, this, false);
    if (chosen.isEmpty()) {
        logError(QStringLiteral("Open"), kCancelled.number, kCancelled.description);
        return;
    }
    if (!FileExists(chosen)) {
        showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {chosen}), msgCritical);
        return;
    }
    filename = chosen;
    loadFile(filename);
    setCaptionFor(filename);
    cmdSave->setEnabled(false);
    rtbText->setFocus();
}

void comMinitextDialog::saveFile() {
    if (!filename.isEmpty()) {
        // The button goes off only after a successful write; after a failure the changes still
        // count as unsaved and closing asks about them.
        if (writeFile(filename)) cmdSave->setEnabled(false);
    }
    rtbText->setFocus();
}

void comMinitextDialog::saveFileAs() {
    const QString chosen =
        FileSave(kFilter, QStringLiteral("Speichern unter"), QString(), filename, this, false);
    if (chosen.isEmpty()) {
        logError(QStringLiteral("Save"), kCancelled.number, kCancelled.description);
        return;
    }
    if (FileExists(chosen) && !askYesNo(QStringLiteral("Die Datei existiert bereits! Überschreiben?"), ansNo))
        return;
    // Success is the write itself, not a file that may have been there before.
    if (writeFile(chosen)) {
        // The new name is taken over only once the write has succeeded, so after a failure a plain
        // save still goes to the former file.
        filename = chosen;
        setCaptionFor(filename);
        cmdSave->setEnabled(false);
    }
    rtbText->setFocus();
}

bool comMinitextDialog::printOnCurrentPrinter() {
    return printTextDocument(*rtbText->document(), windowTitle());
}

// Prints on a printer the user chooses, but only with nothing selected. Setting the text anew
// resets cursor and unsaved mark, so both are recorded first and put back before the selection is
// checked.
void comMinitextDialog::printFile() {
    rtbText->setFocus();
    const bool unsaved = cmdSave->isEnabled();
    // The text is set anew from its own source; the selection the user made stays.
    const QTextCursor before = rtbText->textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    setRtfSource(rtfSource());
    QTextCursor after(rtbText->document());
    // The count includes the final paragraph mark, so the last cursor position is one less: "abc"
    // counts 4 and allows 0 to 3. The old positions are held to that, as the text read back may be
    // shorter.
    const int end = rtbText->document()->characterCount() - 1;
    // The anchor goes first and the position follows with KeepAnchor, which restores the selection
    // together with its direction.
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    rtbText->setTextCursor(after);
    cmdSave->setEnabled(unsaved);
    if (rtbText->textCursor().hasSelection()) {
        showMessage(QStringLiteral("Bitte zum Drucken die Markierung entfernen."), msgInformation);
        return;
    }
    // The choice holds for this one print: the printer that was current before is set again,
    // whether the dialog was confirmed or cancelled.
    const QString remembered = stdPrinter(false);
    if (showPrinterDialog(QString())) printOnCurrentPrinter();
    setPrinterByName(remembered);
}

// The menu's exit and the C action both end here. If the user declines to discard the changes, the
// window stays open and no placement is stored.
void comMinitextDialog::reject() {
    if (cmdSave->isEnabled() && !askYesNo(kDiscard, ansNo)) return;
    saveChangedFormPosition(this, kSection, placeWidth | placeHeight, m_placement);
    comDialogForm::reject();
}

// Opens the editor for a user, with no actions. The result says whether the file exists
// afterwards, not whether anything was saved in this session.
bool openMinitext(const QString& filename) {
    comMinitextDialog dialog;
    dialog.filename = filename;
    dialog.sActions.clear();
    execModal(&dialog);
    return FileExists(filename);
}

// Fills the template through the same dialog, with the action letters doing the work of the user.
// P is added only when printing is wanted, and C closes the window so that execModal returns.
bool comDokumentProcessRtfTemplate(const QString& vorlage, const QString& target,
                                   const QList<TemplateVariable>& variables, bool print) {
    // The template decides what is written: whoever else may change it is asked about first.
    if (!askAboutTemplateFirst(vorlage)) return false;
    comMinitextDialog dialog;
    dialog.vorlage = vorlage;
    dialog.filename = target;
    dialog.variablesArray = variables;
    dialog.sActions = print ? QStringLiteral("RPSC") : QStringLiteral("RSC");
    execModal(&dialog);
    // An older file of the name is not this one.
    return dialog.actionSaved;
}

} // namespace kivra
