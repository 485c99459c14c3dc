#include "printing/comDruckvorschau.h"
#include "platform/variant/comTempFiles.h"

#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comOptionen.h"
#include "platform/variant/comCodepage.h"
#include "printing/comTDBGridPrinter.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>

namespace kivra {

namespace {

const QString kSection = QStringLiteral("Druckvorschau");
constexpr int kDesignWidth = 9180;
constexpr int kDesignHeight = 7095;

// The print button's picture: a sheet coming out of a printer, drawn here as the program draws
// its other pictures.
QIcon printerPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 6);
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(1, 6, 13, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 7, 4);
    p.setPen(QColor(0, 160, 0));
    p.drawPoint(12, 8);
    return QIcon(picture);
}

} // namespace

comDruckvorschau::comDruckvorschau(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comDruckvorschau"), QString(),
                    dialogFlags | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint) {
    setWindowTitle(QStringLiteral("Druckvorschau"));
    setPlainBackground();
    resize(pixelsFromTwips(kDesignWidth), pixelsFromTwips(kDesignHeight));

    rtbText = new QTextEdit(this);
    rtbText->setObjectName(QStringLiteral("rtbText"));
    rtbText->setAcceptRichText(false);
    cmdPrint = makeButton(
        "cmdPrint", QString(), 0, [this] { cmdPrint_Click(); }, Role::Plain, 0);
    cmdPrint->setIcon(printerPicture());
    cmdPrint->setToolTip(QStringLiteral("Drucken"));
    cmdPrint->setGeometry(0, 0, pixelsFromTwips(345), pixelsFromTwips(315));

    // The window sees the keys before its controls.
    rtbText->installEventFilter(this);
    cmdPrint->installEventFilter(this);
}

comDruckvorschau::~comDruckvorschau() = default;

void comDruckvorschau::setCloseWithoutConfirm(bool bConfirm) {
    closeWithoutConfirm = bConfirm;
}

void comDruckvorschau::formLoad() {
    // At its scaled size, centred over the owner by the dialog's show unless the user's placement
    // says otherwise.
    m_placement = restoreFormPlacement(this, kSection, nullptr);
    fitText();
    if (MyFontsizeShow == 0) MyFontsizeShow = 8;
    if (!Title.isEmpty()) setWindowTitle(Title);
    if (!filename.isEmpty()) {
        // Plain text only: whatever the file holds never runs as markup. The program writes
        // these files in Windows-1252.
        QFile file(filename);
        if (openWithoutWaiting(file, filename)) m_text = fromWindows1252(file.readAll());
    }
    setTextSize(MyFontsizeShow);
    if (MyFontsize == 0) MyFontsize = 12;
}

void comDruckvorschau::resizeEvent(QResizeEvent* event) {
    comDialogForm::resizeEvent(event);
    fitText();
}

// The text takes the client area below the print button, which stands above it.
void comDruckvorschau::fitText() {
    if (!rtbText || !cmdPrint) return;
    const int top = cmdPrint->geometry().bottom() + 1;
    rtbText->setGeometry(0, top, width(), qMax(0, height() - top));
}

// The whole text set anew in the size, so all of it takes that size.
void comDruckvorschau::setTextSize(qint16 points) {
    QFont font = rtbText->font();
    font.setPointSize(points > 0 ? points : 1);
    rtbText->setFont(font);
    rtbText->document()->setDefaultFont(font);
    rtbText->setPlainText(m_text);
}

void comDruckvorschau::cmdPrint_Click() {
    const QString noted = stdPrinter(false);
    if (showPrinterDialog(QString())) {
        rtbText->hide();
        setTextSize(MyFontsize);
        printTextDocument(*rtbText->document(), windowTitle());
        setTextSize(MyFontsizeShow);
        rtbText->show();
        closeWithoutConfirm = true;
    }
    setPrinterByName(noted);
}

void comDruckvorschau::escapePressed() {
    if (!closeWithoutConfirm && !askYesNo(QStringLiteral("Die Bearbeitung wirklich abbrechen?"))) return;
    reject();
}

// Escape asks before it leaves the window, which has no cancel button to press.
void comDruckvorschau::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        escapePressed();
        return;
    }
    comDialogForm::keyPressEvent(event);
}

bool comDruckvorschau::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        escapePressed();
        return true;
    }
    return comDialogForm::eventFilter(watched, event);
}

void comDruckvorschau::done(int result) {
    if (!m_unloaded) {
        m_unloaded = true;
        saveChangedFormPosition(this, kSection, placeWidth | placeHeight, m_placement);
    }
    comDialogForm::done(result);
}

} // namespace kivra
