/*
 * Builds one window that serves as splash or as about box. The C++ constructor only creates and
 * places the widgets; constructor() then stores the role's values and load() fills in texts and
 * icon, chooses the buttons and starts the closing timer. Clicks on the two pictures and the
 * description reach the maker's pages through the event filter. The OK button and the timer both
 * end in close(), and done() takes the dialog off the list of loaded forms.
 */
#include "shell/comAboutDialog.h"

#include "common/comForms.h"

#include "common/comDatabaseHandles.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOpenDocument.h"
#include "common/comProgramInfo.h"
#include "shell/comAbout.h"
#include "shell/kivMain.h"
#include "shell_ui/comColor.h"
#include "shell_ui/comSystemInfo.h"
#include "shell_ui/kivPictures.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace kivra {

namespace {

const QString kDescription =
    QStringLiteral("Kivra erfasst Personen und ihre Abstammung und veröffentlicht daraus Stammbaum-Seiten.");
} // namespace

comAboutDialog::comAboutDialog(QWidget* parent) : comDialogForm(parent, QStringLiteral("comAboutDialog")) {
    // The dialog frees itself on closing, so whoever creates it must use new and drop the pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(pixelsFromTwips(5700), pixelsFromTwips(3615));

    QPalette grey = palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));

    Product = new QLabel(this);
    Product->setObjectName(QStringLiteral("Product"));
    Product->setGeometry(rectFromTwips(120, 120, 480, 480));
    Product->setScaledContents(true);

    auto label = [this, &grey](const QString& name, const QRect& place) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(place);
        l->setPalette(grey);
        l->setWordWrap(true);
        // The info text comes from the caller; as plain text a "<" in it is shown as written
        // instead of being read as markup.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblTitle = label(QStringLiteral("lblTitle"), rectFromTwips(840, 120, 4680, 330));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    lblTitle->setFont(titleFont);
    lblInfo = label(QStringLiteral("lblInfo"), rectFromTwips(840, 480, 4680, 285));
    lblCopyright = label(QStringLiteral("lblCopyright"), rectFromTwips(840, 810, 4680, 480));

    // Two thin lines directly below each other, white at 1380 and grey at 1395 twips, read as one
    // engraved separator.
    Line1_0 = new QFrame(this);
    Line1_0->setObjectName(QStringLiteral("Line1(0)"));
    Line1_0->setGeometry(rectFromTwips(120, 1380, 5430, 15));
    Line1_0->setAutoFillBackground(true);
    Line1_0->setStyleSheet(QStringLiteral("background: white;"));
    Line1_1 = new QFrame(this);
    Line1_1->setObjectName(QStringLiteral("Line1(1)"));
    Line1_1->setGeometry(rectFromTwips(120, 1395, 5430, 15));
    Line1_1->setStyleSheet(QStringLiteral("background: #808080;"));

    Mail = new QLabel(this);
    Mail->setObjectName(QStringLiteral("Mail"));
    Mail->setGeometry(rectFromTwips(120, 1560, 480, 480));
    Mail->setScaledContents(true);
    Mail->setPixmap(programIcon().pixmap(32, 32));

    lblDescription = label(QStringLiteral("lblDescription"), rectFromTwips(840, 1560, 4680, 1035));
    lblDescription->setFrameShape(QFrame::Box);
    lblDescription->setMargin(4);
    // Starts from the label's grey palette and changes only the text colour, which the plain box
    // frame is drawn in too.
    QPalette white = lblDescription->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblDescription->setPalette(white);
    lblDescription->setText(kDescription);

    // The button is created in either role; load() decides whether it is seen.
    cmdSysInfo = makeButton(
        "cmdSysInfo", QStringLiteral("&System-Info..."), 0, [] { comStartSysInfo(); }, Role::Plain, 0);
    cmdSysInfo->setGeometry(rectFromTwips(120, 2760, 1695, 405));
    cmdOK = makeButton(
        "cmdOK", QStringLiteral("&OK"), 0, [this] { close(); }, Role::Default, 0);
    cmdOK->setGeometry(rectFromTwips(4200, 2760, 1335, 405));
    // A QLabel has no click signal, so the dialog watches these three itself and eventFilter()
    // picks the page.
    for (QLabel* clickable : {Product, Mail, lblDescription}) {
        clickable->setCursor(Qt::PointingHandCursor);
        clickable->installEventFilter(this);
    }

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &QWidget::close);
}

void comAboutDialog::constructor(const QString& infoText, const QString& l_produkt, bool l_startup,
                                 bool l_systeminfo) {
    m_infoText = infoText;
    m_produkt = l_produkt;
    m_startup = l_startup;
    m_systeminfo = l_systeminfo;
    // load() reads the four members, so they must be set before it runs.
    load();
}

void comAboutDialog::load() {
    setPlainBackground();
    scaleNow();
    paintBackground();

    const QString caption = m_startup ? productName : msgText(QStringLiteral("Info zu $0"), {productName});
    setWindowTitle(caption);
    writeLog(caption);

    // Icons: the user's kivra.ico, else the main window's, else the designed one.
    QIcon icon = programIcon();
    // The current directory is searched by comparing names, because a file system that minds case
    // would not find "Kivra.ICO" under the name "kivra.ico".
    const QStringList icons = QDir::current().entryList(QDir::Files);
    const auto found = std::find_if(icons.begin(), icons.end(), [](const QString& name) {
        return name.compare(QLatin1String("kivra.ico"), Qt::CaseInsensitive) == 0;
    });
    if (found != icons.end()) {
        const QIcon fromFile(QDir::current().absoluteFilePath(*found));
        // An icon made from a file is not null even when the file cannot be read; only the list of
        // sizes shows whether it holds a picture. If it holds none, programIcon() stays: the main
        // window's icon is asked for only when no such file exists.
        if (!fromFile.isNull() && !fromFile.availableSizes().isEmpty()) icon = fromFile;
    } else if (kivMain* main = mainForm()) {
        icon = main->windowIcon();
    }
    setWindowIcon(icon);
    Product->setPixmap(icon.pixmap(32, 32));

    lblTitle->setText(programTitle);
    lblCopyright->setText(legalNotice);
    lblInfo->setText(m_infoText);

    const QString host = makerWebHost();
    Product->setToolTip(m_produkt.isEmpty() ? host + QStringLiteral("produkte.htm") : host + m_produkt);

    Timer1->stop();
    if (m_startup) {
        Timer1->setInterval(2000);
        cmdSysInfo->hide();
        cmdOK->hide();
    } else {
        // The system-info wish counts only for the about box; the splash hides both buttons
        // whatever was passed.
        cmdSysInfo->setVisible(m_systeminfo);
        Timer1->setInterval(60000);
    }
    // The time runs from loading, not from the moment the window appears.
    Timer1->start();
}

// load() and resizeEvent() both paint through here, so the colours stay the same after a change of
// size.
void comAboutDialog::paintBackground() {
    MakeGradient(this, comColorFromHex(QStringLiteral("FFFFFF")), comColorFromHex(QStringLiteral("BD006B")),
                 1);
}

// Page 3 depends on the product: with m_produkt "abc" it is "abc/index.htm", without one
// "produkte.htm". A number outside 1 to 3 does nothing and shows no message, unlike a missing web
// site.
void comAboutDialog::comAboutOpenMakerPage(int page) {
    QString name;
    switch (page) {
    case 1:
        name = QStringLiteral("index.htm");
        break;
    case 2:
        name = QStringLiteral("impress.htm");
        break;
    case 3:
        name =
            m_produkt.isEmpty() ? QStringLiteral("produkte.htm") : m_produkt + QStringLiteral("/index.htm");
        break;
    default:
        return;
    }
    const QString address = internetAddress(QStringLiteral("Webseite"), name);
    if (address.isEmpty()) {
        showNotPossible();
        return;
    }
    openDocument(address);
}

bool comAboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, since only then may the event be cast to a mouse event. Acting on
    // the release of the left button makes it behave like a click.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblDescription) comAboutOpenMakerPage(1);
        if (watched == Mail) comAboutOpenMakerPage(2);
        if (watched == Product) comAboutOpenMakerPage(3);
    }
    // The event is passed on even after a page was opened, so the base class still sees everything
    // it watches.
    return comDialogForm::eventFilter(watched, event);
}

void comAboutDialog::done(int result) {
    // Done before the base class ends the dialog, because deletion on close comes later and a
    // lookup by name should no longer meet a closing window.
    unregisterForm(this);
    comDialogForm::done(result);
}

void comAboutDialog::showEvent(QShowEvent* event) {
    comDialogForm::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window
    // returns; only a show by the program is traced.
    if (!event->spontaneous()) writeTrace(QStringLiteral("comAboutDialog:Form_Activate()"));
}

void comAboutDialog::resizeEvent(QResizeEvent* event) {
    comDialogForm::resizeEvent(event);
    paintBackground();
}

} // namespace kivra
