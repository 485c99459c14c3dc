#include "shell/comBrowser.h"

#include "common/comForms.h"
#include "common/comKeyRules.h"
#include "common/comMessage.h"
#include "common/comOptionen.h"
#include "common/comProgramInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace kivra {

namespace {

const QString kSection = QStringLiteral("InternalBrowser");
constexpr int kDesignWidth = 10815;
constexpr int kDesignHeight = 7260;
// The page's top edge: below the back and forward buttons (90 + 300 twips) with a small gap.
constexpr int kPageTop = 450;

bool isInside(const QObject* object, const QWidget* window) {
    for (const QObject* o = object; o; o = o->parent())
        if (o == window) return true;
    return false;
}

// The window's page: a link aimed at another window (a target such as the tree pages' "Bibel",
// or a script opening a window) opens here, where back returns to the page it came from; a
// missing local file gives our box and leaves the page as it was.
class BrowserPage : public QWebEnginePage {
public:
    explicit BrowserPage(QObject* parent) : QWebEnginePage(parent) {
        connect(this, &QWebEnginePage::newWindowRequested, this,
                [this](QWebEngineNewWindowRequest& request) { setUrl(request.requestedUrl()); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
            // The engine asks in the middle of its own work: the box comes when it is done.
            QMetaObject::invokeMethod(
                this, [url] { reportMissingPage(url); }, Qt::QueuedConnection);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

} // namespace

comBrowser::comBrowser(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comBrowser"), QString(),
                    dialogFlags | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint) {
    setWindowTitle(productName);
    setPlainBackground();
    resize(pixelsFromTwips(kDesignWidth), pixelsFromTwips(kDesignHeight));

    brwWebBrowser = new QWebEngineView(this);
    brwWebBrowser->setObjectName(QStringLiteral("brwWebBrowser"));
    brwWebBrowser->setPage(new BrowserPage(brwWebBrowser));
    // The page starts below the buttons: laid over the page they hid its first words.
    brwWebBrowser->move(pixelsFromTwips(30), pixelsFromTwips(kPageTop));

    // The buttons are small tool-tip coloured tabs above the page's top left corner.
    const QString buttonStyle =
        QStringLiteral("QPushButton { background-color: palette(tooltip-base); color: palette(tooltip-text); "
                       "border: 1px solid palette(mid); padding: 0px; }");
    cmdBack = makeButton(
        "cmdBack", QStringLiteral("<"), 0, [this] { brwWebBrowser->back(); }, Role::Plain, 0);
    cmdBack->setToolTip(QStringLiteral("Zurück blättern"));
    cmdBack->setGeometry(pixelsFromTwips(90), pixelsFromTwips(90), pixelsFromTwips(300),
                         pixelsFromTwips(300));
    cmdForward = makeButton(
        "cmdForward", QStringLiteral(">"), 0, [this] { brwWebBrowser->forward(); }, Role::Plain, 0);
    cmdForward->setToolTip(QStringLiteral("Vorwärts blättern"));
    cmdForward->setGeometry(pixelsFromTwips(420), pixelsFromTwips(90), pixelsFromTwips(300),
                            pixelsFromTwips(300));
    for (QPushButton* b : {cmdBack, cmdForward}) {
        b->setStyleSheet(buttonStyle);
        // Click-only tabs: never focused, so never the default either; Enter and Tab stay with
        // the page rather than leafing back or on.
        b->setFocusPolicy(Qt::NoFocus);
        b->raise();
    }

    connect(brwWebBrowser, &QWebEngineView::loadFinished, this, &comBrowser::pageLoaded);

    // The window sees the keys before its controls, also those typed into the page.
    qApp->installEventFilter(this);
}

comBrowser::~comBrowser() = default;

void comBrowser::showEvent(QShowEvent* event) {
    comDialogForm::showEvent(event);
    // The page has the keys: a click-only tab given the focus here would take Enter as "back".
    brwWebBrowser->setFocus();
}

void comBrowser::formLoad() {
    // At its scaled size, centred over the owner by the dialog's show unless the user's placement
    // says otherwise.
    m_placement = restoreFormPlacement(this, kSection, nullptr);
    layoutBrowser();
    if (!Title.isEmpty()) setWindowTitle(Title);
    if (!StartingAddress.isEmpty()) brwWebBrowser->setUrl(browserAddress(StartingAddress));
}

void comBrowser::resizeEvent(QResizeEvent* event) {
    comDialogForm::resizeEvent(event);
    layoutBrowser();
}

void comBrowser::layoutBrowser() {
    if (!brwWebBrowser) return;
    // A window smaller than the margins leaves the browser at its smallest size. The margins are
    // the design's at the form size, as the scaled page and buttons stand.
    const int width = qMax(0, this->width() - designPixels(60));
    const int height = qMax(0, this->height() - designPixels(kPageTop + 50));
    brwWebBrowser->resize(width, height);
}

void comBrowser::pageLoaded(bool ok) {
    if (!ok || !Title.isEmpty()) return;
    const QString title = brwWebBrowser->title();
    if (!title.isEmpty()) setWindowTitle(title);
}

bool comBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyRelease || !isVisible() || !isInside(watched, this) ||
        keyBelongsToPopup(watched))
        return comDialogForm::eventFilter(watched, event);
    // Taken here, so the release does not travel on to the window and act twice.
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        brwWebBrowser->back();
        return true;
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        brwWebBrowser->forward();
        return true;
    default:
        return comDialogForm::eventFilter(watched, event);
    }
}

void comBrowser::done(int result) {
    if (!m_unloaded) {
        m_unloaded = true;
        saveChangedFormPosition(this, kSection, placeWidth | placeHeight, m_placement);
    }
    comDialogForm::done(result);
}

void prepareWebEngineProcess() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QUrl browserAddress(const QString& address) {
    const QString text = address.trimmed();
    const QUrl url(text);
    // One letter before ":" is a drive, not a scheme.
    if (url.isValid() && url.scheme().size() > 1) return url;
    QString path = text;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

bool reportMissingPage(const QUrl& url) {
    if (!url.isLocalFile() || QFileInfo::exists(url.toLocalFile())) return false;
    showMessage(msgText(QStringLiteral("Datei '$0' nicht gefunden!"), {url.toLocalFile()}), msgCritical);
    return true;
}

} // namespace kivra
