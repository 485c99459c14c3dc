#include "shell/kivMain.h"

#include "backup/comBackup.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comProgramInfo.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "platform/controls/Mnemonics.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "shell/TerminationHandler.h"
#include "shell/kivMainCommands.h"
#include "shell/prgHooks.h"
#include "shell/prgMain.h"
#include "shell_ui/comColor.h"
#include "shell_ui/kivPictures.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <utility>

namespace kivra {

namespace {
QPointer<kivMain>& mainFormSlot() {
    static QPointer<kivMain> form;
    return form;
}
} // namespace

kivMain* mainForm() {
    kivMain* form = mainFormSlot().data();
    return form && !form->isUnloaded() ? form : nullptr;
}

kivMainClientArea::kivMainClientArea(QWidget* parent) : QMdiArea(parent) {
    setObjectName(QStringLiteral("MDIClient"));
    // A window larger than the area, where the screen lets the main window grow no further,
    // is scrolled to: its buttons stay in reach.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QMdiArea::subWindowActivated, this, &kivMainClientArea::remember);
}

void kivMainClientArea::remember(QMdiSubWindow* window) {
    // Qt activates a window of its own choice while another closes: that is no use by the user.
    if (!window || m_closing) return;
    const bool first = !m_activated.contains(window);
    // A window opened now, or one clicked, is the user's; otherwise, while the frame is not the
    // window the user works in (a box, a progress window or a dialog over it) or has just become
    // it again, the activation is Qt's own pick, which the settling below mends.
    if (!first && QGuiApplication::mouseButtons() == Qt::NoButton) {
        QWidget* frame = this->window();
        if (m_settling || !frame->isActiveWindow() || !frame->isEnabled()) return;
    }
    if (QGuiApplication::mouseButtons() != Qt::NoButton) m_settling = false;
    if (first) window->installEventFilter(this);
    m_activated.removeAll(window);
    m_activated.append(window);
}

bool kivMainClientArea::event(QEvent* event) {
    if (event->type() != QEvent::WindowActivate) return QMdiArea::event(event);
    // The frame is the user's window again after a box, a progress window or a dialog: Qt
    // activates a child of its own choice now and when it hands the focus back; once that is
    // over, the child the user worked in is active and on top again.
    m_settling = true;
    const bool handled = QMdiArea::event(event);
    QTimer::singleShot(0, this, [this] {
        if (!std::exchange(m_settling, false)) return;
        activateLastUsed();
    });
    return handled;
}

bool kivMainClientArea::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QMdiSubWindow*>(watched);
    if (window && event->type() == QEvent::Close && !m_closing) {
        if (QMdiArea::eventFilter(watched, event)) return true;
        // The close runs here, so that its end is known: a question it asks ("verwerfen?") runs
        // the events meanwhile, and when it ends Qt activates a window of its choice again.
        m_closing = window;
        const QPointer<QMdiSubWindow> closing = window;
        static_cast<QObject*>(window)->event(event);
        // A refused close hides nothing; either way the closing is over once the events that
        // follow it (the hiding, Qt's own activation) ran.
        QTimer::singleShot(0, this, [this, closing] {
            m_closing = nullptr;
            if (!closing || closing->isHidden()) activateLastUsed();
        });
        return true;
    }
    return QMdiArea::eventFilter(watched, event);
}

void kivMainClientArea::activateLastUsed() {
    m_activated.removeAll(nullptr);
    for (qsizetype i = m_activated.size() - 1; i >= 0; --i) {
        QMdiSubWindow* candidate = m_activated.at(i);
        if (candidate->isHidden() || !subWindowList().contains(candidate)) continue;
        if (activeSubWindow() != candidate) setActiveSubWindow(candidate);
        // The window made active is the one on top, whichever window Qt raised meanwhile.
        candidate->raise();
        return;
    }
}

void kivMainClientArea::setBackgroundPicture(const QPixmap& picture) {
    m_picture = picture;
    viewport()->update();
}

void kivMainClientArea::paintEvent(QPaintEvent* event) {
    QMdiArea::paintEvent(event);
    if (m_picture.isNull()) return;
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    const QSize size = m_picture.deviceIndependentSize().toSize();
    painter.drawPixmap(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size), m_picture);
}

kivMain::kivMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("kivMain"));
    registerForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    writeTrace(QStringLiteral("MDIForm_Initialize..."));

    setWindowIcon(programIcon());
    m_clientArea = new kivMainClientArea(this);
    m_clientArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_clientArea);
    // The design's placement, replaced by the stored one while loading.
    setGeometry(pixelsFromTwips(2655), pixelsFromTwips(1740), pixelsFromTwips(9570), pixelsFromTwips(5100));
    buildMenus();
    installMnemonicRules(this);
    buildToolbar();
    buildStatusBar();
    connectEditCommands();
    connectMainCommands(this);

#ifndef QT_NO_SESSIONMANAGER
    // Log-out and shutdown close the program without the exit question.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager&) { requestTermination(); });
#endif

    mainFormSlot() = this;
    installFrameHooks();
    setMainWindow(this);
    try {
        load();
    } catch (...) {
        mainFormSlot() = nullptr;
        setMainWindow(nullptr);
        throw;
    }
}

kivMain::~kivMain() {
    if (mainFormSlot().data() == this) mainFormSlot() = nullptr;
    if (mainWindow() == this) setMainWindow(nullptr);
}

void kivMain::load() {
    writeTrace(QStringLiteral("MDIForm_Load..."));
    loadFormPosition(this, QStringLiteral("MainForm"), 0, 0, 13200, 9900, 31);
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (GetSetting(QCoreApplication::applicationName(), QStringLiteral("Global"), QStringLiteral("Version"))
            .trimmed()
            .isEmpty())
        positionForm(this, 0, nullptr);

    // The look: a missing or broken icon, colour or picture keeps the design.
    try {
        if (QDir::current()
                .entryList({QStringLiteral("kivra.ico")}, QDir::Files)
                .contains(QStringLiteral("kivra.ico"))) {
            const QIcon icon(QDir::current().absoluteFilePath(QStringLiteral("kivra.ico")));
            if (!icon.availableSizes().isEmpty()) setWindowIcon(icon);
            setFormIcon(this, QString());
        }
    } catch (...) {
    }
    try {
        const QString colour = getProperty(QStringLiteral("Hintergrundfarbe"), noInitDefault);
        if (!colour.trimmed().isEmpty()) {
            const qint32 value = comColorFromHex(colour);
            m_clientArea->setBackground(
                QColor(comColorRed(value), comColorGreen(value), comColorBlue(value)));
        }
    } catch (...) {
    }
    try {
        const QString picture = getProperty(QStringLiteral("Hintergrundbild"), QStringLiteral("logo.jpg"));
        if (FileExists(picture)) {
            const QPixmap pixmap(QDir::current().absoluteFilePath(picture));
            if (!pixmap.isNull()) m_clientArea->setBackgroundPicture(pixmap);
        }
    } catch (...) {
    }
    try {
        if (getPropertyBool(QStringLiteral("Quandor"), false)) {
            menuItem(QStringLiteral("Datei_Reparatur"))->setVisible(true);
            menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(true);
            menuItem(QStringLiteral("Datei_Separator_Importieren"))->setVisible(true);
            menuItem(QStringLiteral("Datei_Importieren"))->setVisible(true);
            menuItem(QStringLiteral("Datei_Importieren"))->setEnabled(true);
        }
    } catch (...) {
    }

    fillPrintListMenu(QStringLiteral("Person"));
    menuItem(QStringLiteral("Einstellungen_Eigenschaften_Exit"))
        ->setChecked(getPropertyBool(QStringLiteral("Exit"), true));
    menuItem(QStringLiteral("Einstellungen_Eigenschaften_Backup"))->setChecked(comBackupAutoActive(-1));
}

QMdiSubWindow* kivMain::showChildForm(QWidget* form) {
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = m_clientArea->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    watchChildForm(form);
    sub->setWindowIcon(form->windowIcon().isNull() ? windowIcon() : form->windowIcon());
    form->show();
    sub->show();
    // Never narrower than what the window needs: its buttons side by side with their whole texts.
    sub->setMinimumSize(sub->minimumSizeHint());
    if (sub->width() < sub->minimumWidth() || sub->height() < sub->minimumHeight())
        sub->resize(sub->size().expandedTo(sub->minimumSize()));
    // A window grown by the form size beyond the area grows the main window with it.
    keepFormInsideArea(form);
    return sub;
}

QAction* kivMain::menuItem(const QString& name) const {
    const QList<QAction*> items = findChildren<QAction*>(name);
    return items.isEmpty() ? nullptr : items.first();
}

QAction* kivMain::menuItem(const QString& name, int index) const {
    return menuItem(name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')'));
}

QMenu* kivMain::menu(const QString& name) const {
    return findChild<QMenu*>(name);
}

QAction* kivMain::toolbarButton(const QString& key) const {
    return m_toolbar->findChild<QAction*>(key);
}

void kivMain::setPanelText(const QString& key, const QString& text) {
    if (auto* panel = statusBar()->findChild<QLabel*>(key)) panel->setText(text);
}

QString kivMain::panelText(const QString& key) const {
    auto* panel = statusBar()->findChild<QLabel*>(key);
    return panel ? panel->text() : QString();
}

void kivMain::fillPrintListMenu(const QString& category) {
    const bool person = category == QLatin1String("Person");
    dao::RecordsetPtr rs =
        globalDatabase->OpenRecordset(QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE [CATEGORY]=?"),
                                      dao::Params{category}, dao::dbOpenDynaset);
    int count = 0;
    if (!rs->isEOF()) {
        rs->MoveLast();
        count = rs->RecordCount();
        rs->MoveFirst();
    }
    if (person) {
        // Without print lists of the category the items go back to their design: the items of
        // the database opened before would run keys that name other lists here.
        if (count == 0) {
            QAction* first = menuItem(QStringLiteral("Person_Drucken_Liste"), 1);
            first->setText(QStringLiteral("Personenliste"));
            first->setData(QVariant());
            first->setVisible(true);
            first->setEnabled(false);
        }
        for (int i = 1; i <= count && i <= 9; ++i) {
            QAction* item = menuItem(QStringLiteral("Person_Drucken_Liste"), i);
            item->setText(CStrErrorless(rs->value(QStringLiteral("NAME"))));
            item->setData(CStrErrorless(rs->value(QStringLiteral("LSTKEY"))));
            item->setEnabled(true);
            item->setVisible(true);
            rs->MoveNext();
        }
        for (int i = qMax(count + 1, 2); i <= 9; ++i) {
            QAction* item = menuItem(QStringLiteral("Person_Drucken_Liste"), i);
            item->setEnabled(false);
            item->setVisible(false);
        }
    }
    rs->Close();
}

bool kivMain::closeWithoutQuestion() {
    m_systemClose = true;
    const bool closed = close();
    m_systemClose = false;
    return closed;
}

void kivMain::closeForTermination() {
    if (isUnloading() || closeWithoutQuestion()) return;
    unload();
    close();
}

void kivMain::closeEvent(QCloseEvent* event) {
    if (m_unloaded) {
        event->accept();
        return;
    }
    // A second close while the exit work runs: that work closes the window when it is done.
    if (m_unloading) {
        event->ignore();
        return;
    }
    const bool considered = !m_systemClose || bQueryStop;
    if (!queryUnload(considered)) {
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

bool kivMain::queryUnload(bool considerQuestion) {
    bool cancel = false;
    if (considerQuestion && getPropertyBool(QStringLiteral("Exit"), true)) {
        cancel =
            !askYesNo(msgText(QStringLiteral("Sind Sie sicher, \"$0\" zu beenden?"), {programTitle}), ansNo);
    }
    // Every child window hears the request before any of them unloads, so one refusal keeps
    // them all.
    if (!cancel) {
        for (QMdiSubWindow* sub : m_clientArea->subWindowList(QMdiArea::CreationOrder)) {
            QWidget* child = sub->widget() ? sub->widget() : sub;
            QCloseEvent request;
            QCoreApplication::sendEvent(child, &request);
            if (!request.isAccepted()) {
                cancel = true;
                break;
            }
        }
    }
    bQueryStop = false;
    return !cancel;
}

void kivMain::unload() {
    if (m_unloading) return;
    m_unloading = true;
    for (QMdiSubWindow* sub : m_clientArea->subWindowList(QMdiArea::CreationOrder))
        delete sub;
    comBackupAuto();
    closeAllForms(true);
    saveFormPosition(this, QStringLiteral("MainForm"), 31);
    // The last store of the run: what another program's lock kept from the file is written now
    // or named as lost.
    writeSettingsAtEnd();
    m_unloaded = true;
    Q_EMIT unloaded();
}

} // namespace kivra
