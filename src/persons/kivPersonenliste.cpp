// The person list's window: controls, opening and closing, buttons, keys and mouse. The
// statement, its sorting and filtering and the refresh are in kivPersonenlisteRS.cpp.

#include "persons/kivPersonenliste.h"

#include "common/comBusyCancelScope.h"
#include "common/comBusyCursor.h"
#include "common/comControls.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOptionen.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "familytree/prgStammbaum.h"
#include "grids/comGridMarks.h"
#include "grids/comTDBGridImages.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridSelController.h"
#include "persons/prgPerson.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "selection/comUpdate.h"
#include "shell_ui/comSelectDialogs.h"
#include "shell_ui/comStatusBarController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivra {

namespace {

QLabel* makePanel(QStatusBar* bar, const char* key) {
    auto* label = new QLabel(bar);
    label->setObjectName(QLatin1String(key));
    return label;
}

} // namespace

kivPersonenliste::kivPersonenliste(QWidget* parent) : kivPersonenliste(false, parent) {}

kivPersonenliste::kivPersonenliste(bool picker, QWidget* parent)
    : comDialogForm(parent,
                    picker ? QStringLiteral("kivReferenzPersonenliste") : QStringLiteral("kivPersonenliste"),
                    QStringLiteral("Farbe:1"),
                    picker ? dialogFlags | Qt::WindowMaximizeButtonHint : Qt::WindowFlags(Qt::Dialog)),
      m_picker(picker),
      m_section(picker ? QStringLiteral("ReferenzPersonenliste") : QStringLiteral("Personenliste")) {
    setWindowTitle(picker ? QStringLiteral("Person auswählen") : QStringLiteral("Liste der Personen"));
    setSizeGripEnabled(false);
    buildControls();
}

kivPersonenliste::~kivPersonenliste() {
    unload();
    dbgListe->setRowStyleHandler(nullptr);
    dbgListe->setKeyDownHandler(nullptr);
    dbgListe->setFilterKeyHandler(nullptr);
    dbgListe->setMouseDownHandler(nullptr);
}

void kivPersonenliste::buildControls() {
    {
        // The pictures of the headings come from the shared picture window, made once here.
        comTDBGridImages images;
        m_imgSortAsc = images.imgSortAsc;
        m_imgSortDesc = images.imgSortDesc;
        m_imgFilterbar = images.imgFilterbar;
    }
    datListe = new RecordsetTableModel(this);
    datListe->setObjectName(QStringLiteral("datListe"));
    dbgListe = new KivGridView(this);
    dbgListe->setObjectName(QStringLiteral("dbgListe"));
    dbgListe->setTwipsPerPixel(gridTwipsPerPixel());
    dbgListe->setRows(datListe);
    dbgListe->verticalHeader()->hide();
    dbgListe->horizontalHeader()->setSectionsClickable(true);
    dbgListe->setMinimumSize(designPixels(4000), designPixels(1500));
    dbgListe->installEventFilter(this);

    if (m_picker) {
        cmdOK = makeButton(
            "cmdOK", QStringLiteral("OK"), 1095, [this] { pick(); }, Role::Default);
    } else {
        cmdNeu = makeButton("cmdNeu", QStringLiteral("&Neueingabe"), 1050, [this] { neu(); });
        cmdAendern = makeButton(
            "cmdAendern", QStringLiteral("Details/&Ändern"), 1260, [this] { aendern(); }, Role::Default);
        cmdLoeschen = makeButton("cmdLoeschen", QStringLiteral("&Löschen"), 1050, [this] { loeschen(); });
        cmdKivra = makeButton("cmdKivra", QStringLiteral("&Stammbaum"), 1050, [this] { stammbaum(); });
        cmdKivraum =
            makeButton("cmdKivraum", QStringLiteral("komplett..."), 1050, [this] { stammbaumKomplett(); });
    }
    // Inside the main window the list closes with its frame: reject says how.
    cmdSchliessen = makeButton("cmdSchliessen", QStringLiteral("Schliessen"), 1050, {}, Role::Cancel);
    picTDBGToolbar = comTDBGridImages::createToolbar(this, 0);
    picTDBGToolbar->hide();
    cmdTDBGridSetup = comTDBGridImages::createSetupButton(this);

    statusbar = new QStatusBar(this);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    statusbar->setSizeGripEnabled(false);
    statusbar->addWidget(makePanel(statusbar, "std"), 1);
    statusbar->addPermanentWidget(makePanel(statusbar, "filter"));
    statusbar->addPermanentWidget(makePanel(statusbar, "recordcount"));

    auto* buttons = new QHBoxLayout;
    if (m_picker) {
        buttons->addWidget(cmdOK);
    } else {
        buttons->addWidget(cmdNeu);
        buttons->addWidget(cmdAendern);
        buttons->addWidget(cmdLoeschen);
        buttons->addSpacing(designPixels(540));
        buttons->addWidget(cmdKivra);
        buttons->addWidget(cmdKivraum);
    }
    buttons->addStretch(1);
    buttons->addWidget(picTDBGToolbar);
    buttons->addSpacing(designPixels(120));
    buttons->addWidget(cmdTDBGridSetup);
    buttons->addSpacing(designPixels(120));
    buttons->addWidget(cmdSchliessen);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(designPixels(120), designPixels(90), designPixels(120), 0);
    main->addWidget(dbgListe, 1);
    main->addLayout(buttons);
    main->addWidget(statusbar);
    // The design size; the kit grows it by the form size at the first show.
    resize(pixelsFromTwips(8400), pixelsFromTwips(5250));

    connect(cmdTDBGridSetup, &QToolButton::clicked, this, &kivPersonenliste::listSettings);
    for (int index = 0; index < 7; ++index)
        if (QToolButton* b = comTDBGridImages::toolbarButton(picTDBGToolbar, index))
            connect(b, &QToolButton::clicked, this, [this, index] { toolbarButton(index); });
    connect(dbgListe->horizontalHeader(), &QHeaderView::sectionClicked, this, &kivPersonenliste::headClick);
    connect(dbgListe, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        if (m_picker)
            pick();
        else
            aendern();
    });
    connect(dbgListe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &kivPersonenliste::updateButtons);
    connect(datListe, &QAbstractItemModel::modelReset, this, &kivPersonenliste::updateButtons);
    connect(dbgListe, &KivGridView::marksChanged, this, &kivPersonenliste::showCounts);
    dbgListe->setKeyDownHandler([this](QKeyEvent* event) { return gridKeyDown(event); });
    dbgListe->setFilterKeyHandler(
        [this](int column, QKeyEvent* event) { return filterKeyDown(column, event); });
    dbgListe->setMouseDownHandler(
        [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
            return gridMouseDown(button, modifiers, pos);
        });
    dbgListe->setRowStyleHandler([this](int, dao::Bookmark bookmark, GridStyle& style) {
        // The rules read the row through the row clone, never while the grid paints: a database
        // read inside painting left the window unable to paint under X11. A row not yet known is
        // looked at right after the paint and drawn again.
        const auto known = m_rowStyles.constFind(bookmark);
        if (known != m_rowStyles.constEnd()) {
            style.apply(known.value());
            return;
        }
        m_pendingRowStyles.insert(bookmark);
        if (!m_rowStyleTimerSet) {
            m_rowStyleTimerSet = true;
            QTimer::singleShot(0, this, &kivPersonenliste::fetchPendingRowStyles);
        }
    });
    updateButtons();
}

void kivPersonenliste::fetchPendingRowStyles() {
    m_rowStyleTimerSet = false;
    const QSet<dao::Bookmark> pending = std::exchange(m_pendingRowStyles, {});
    if (!m_layout || !m_rowClone || m_unloaded) return;
    for (dao::Bookmark bookmark : pending) {
        GridStyle style;
        try {
            m_layout->FetchRowStyle(0, bookmark, style, m_rowClone);
        } catch (...) {
            writeTrace(errorLogLine(objectName() + QStringLiteral(":FetchRowStyle"), currentFailure()));
        }
        m_rowStyles.insert(bookmark, style);
    }
    dbgListe->viewport()->update();
}

// ---- opening, activation and closing ----

void kivPersonenliste::setVisible(bool visible) {
    comDialogForm::setVisible(visible);
    // A child window of the main window is activated through its frame; a picker is its own.
    if (visible && m_picker) m_firstActivation.runWhenShown(this, [this] { activated(); });
}

void kivPersonenliste::formLoad() {
    // A larger form size widens the captions: no button stays narrower than its text.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setMinimumWidth(qMax(b->minimumWidth(), b->sizeHint().width()));
    beforeOpening();
    readListSettings();
    m_bar = new comStatusBarController(this);
    m_bar->initialize(statusbar);
    m_layout = std::make_unique<comTDBGridLayout>();
    try {
        m_layout->Init(dbgListe, m_section, QString(), QString());
    } catch (...) {
        writeTrace(errorLogLine(objectName() + QStringLiteral(":Form_Load"), currentFailure()));
    }
    layoutToolbar();
    showSortPicture();
    setPersonenlisteRS();
    // The picker opens centred on its owner unless a placement is stored.
    if (m_picker && parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
    loadFormPosition(this, m_section, static_cast<qint32>(formLeft(this)), static_cast<qint32>(formTop(this)),
                     static_cast<qint32>(formWidth(this)), static_cast<qint32>(formHeight(this)), 15);
    m_loaded = true;
    if (!m_picker && listsMaximized && mainWindow()) positionForm(this, 2, mainWindow());
    afterOpening();
    // The opening's own sizing (the form size, the frame's least size, the filled area) is over
    // once the events it caused ran: what the grid is then is where the stored widths belong.
    QTimer::singleShot(0, this, [this] {
        if (m_unloaded) return;
        m_gridWidth = dbgListe->width();
        m_placed = formWindow(this)->geometry();
        m_settled = true;
    });
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) activated();
                });
    }
}

void kivPersonenliste::changeEvent(QEvent* event) {
    comDialogForm::changeEvent(event);
    // A list shown on its own (not inside the main window) is activated as a window.
    if (event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow() && m_loaded &&
        !m_unloaded)
        activated();
}

void kivPersonenliste::activated() {
    if (m_unloaded) return;
    try {
        dbgListe->setFocus();
        if (m_sel) {
            m_sel->clearSearchString();
            // The blank key marks the current row alone, as the user's first key would.
            if (dbgListe->currentIndex().isValid()) m_sel->handleKeyDown(32, 0);
        }
        showCounts();
    } catch (...) {
        writeTrace(errorLogLine(objectName() + QStringLiteral(":Form_Activate"), currentFailure()));
    }
}

void kivPersonenliste::reject() {
    if (m_picker || isWindow()) {
        comDialogForm::reject();
        return;
    }
    // The list inside the main window closes with its frame.
    formWindow(this)->close();
}

void kivPersonenliste::keyPressEvent(QKeyEvent* event) {
    // Escape is quickly pressed by mistake, or too late for a command that has ended: the marks of
    // many persons go only after a question. A click on "Schliessen" closes as ever.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !m_picker && !isWindow() &&
        cmdSchliessen->isEnabled()) {
        const int marked = gridMarkedCount(dbgListe);
        if (marked > 1 &&
            !askYesNo(msgText(QStringLiteral("Soll die Liste geschlossen werden? Die Markierung von $0 "
                                             "Personen geht dabei verloren."),
                              {QString::number(marked)}),
                      ansNo)) {
            event->accept();
            return;
        }
    }
    comDialogForm::keyPressEvent(event);
}

void kivPersonenliste::done(int result) {
    unload();
    comDialogForm::done(result);
}

void kivPersonenliste::closeEvent(QCloseEvent* event) {
    if (m_picker || isWindow()) {
        comDialogForm::closeEvent(event);
        return;
    }
    unload();
    event->accept();
}

void kivPersonenliste::unload() {
    if (m_unloaded || !m_loaded) return;
    m_unloaded = true;
    try {
        if (m_layout && formWindowState(this) == 0) m_layout->saveColumnSize(QString());
    } catch (...) {
    }
    storeListSettings();
    dbgListe->setRowStyleHandler(nullptr);
    closeListRecordset();
    try {
        // Merely opened and closed, the list keeps the stored measures it read.
        saveChangedFormPosition(this, m_section, 15, m_placed);
    } catch (...) {
    }
    // The controllers stay until the window goes: a paint or key still queued for the closed
    // window finds them, without rows.
    if (m_sel) m_sel->destructor();
}

// ---- toolbar and list settings ----

void kivPersonenliste::layoutToolbar() {
    const QString mask = m_layout ? m_layout->GridGetToolbar() : QString();
    comTDBGridImages::applyToolbarMask(picTDBGToolbar, mask);
    picTDBGToolbar->setVisible(mask.contains(QLatin1Char('1')));
}

void kivPersonenliste::toolbarButton(int index) {
    if (!m_layout) return;
    switch (index) {
    case 0:
        if (rowCount() == 0 || !m_sel) return;
        if (gridMarkedCount(dbgListe) > 1)
            m_sel->doUnmarkAll();
        else
            m_sel->doMarkAll();
        break;
    case 1:
        m_layout->SetColor();
        break;
    case 2:
        m_layout->Filterbar();
        break;
    case 3:
        removeFilter();
        break;
    case 4:
        m_layout->GridPrint(windowTitle());
        return;
    case 5:
        m_layout->GridReport(QStringLiteral("Standardliste.html"));
        return;
    case 6:
        m_layout->Optimize();
        break;
    default:
        return;
    }
    dbgListe->setFocus();
}

void kivPersonenliste::listSettings() {
    if (!m_layout) return;
    for (;;) {
        const int choice = comSelectOption(QStringLiteral("Allgemeine und Farb-Einstellungen"),
                                           QStringLiteral("Dialog für Spaltendefinitionen"),
                                           QStringLiteral("Listen-Einstellungen"));
        if (choice == 0) return;
        comBusyCursor busy;
        const bool accepted = choice == 1 ? m_layout->OptionenShowDialog(m_rowClone)
                                          : m_layout->SpaltenDefShowDialog(m_rowClone, QString());
        if (!accepted) continue;
        m_layout->GridSetSetting(QStringLiteral("Farben ausblenden"), false);
        try {
            m_layout->Init(dbgListe, m_section, QString(), QString());
        } catch (...) {
            writeTrace(errorLogLine(objectName() + QStringLiteral(":cmdTDBGridSetup"), currentFailure()));
        }
        m_rowStyles.clear();
        showSortPicture();
        dbgListe->refresh();
        layoutToolbar();
    }
}

// ---- buttons ----

qint32 kivPersonenliste::currentKey() const {
    return keyFromStored(currentValue(QStringLiteral("KEY"))).value_or(0);
}

std::optional<qint32> kivPersonenliste::currentKeyOrTell() const {
    const Variant stored = currentValue(QStringLiteral("KEY"));
    const std::optional<qint32> key = keyFromStored(stored);
    if (!key) tellUnusablePersonKeys({unusablePersonKey(currentValue(QStringLiteral("SUCHCODE")), stored)});
    // A key two persons hold names neither of them alone.
    if (key && *key != 0 && refusedForSharedKeys({*key})) return std::nullopt;
    return key;
}

Variant kivPersonenliste::currentValue(const QString& field) const {
    const QModelIndex current = dbgListe->currentIndex();
    if (!current.isValid() || current.row() >= rowCount()) return Variant::null();
    const int index = datListe->fieldIndex(field);
    if (index < 0) return Variant::null();
    try {
        return datListe->value(current.row(), index);
    } catch (...) {
        return Variant::null();
    }
}

QList<qint32> kivPersonenliste::markedKeys() {
    // Through the row clone, so the grid's current row stays where it is. A million marks are
    // read in the order the table stores its rows, one short read each, with the window's turn
    // by the clock between them: Escape stops it, and a stop gives no keys at all.
    comBusyCancelScope reading;
    comTurnByClock turn;
    // A key that names no person is never rounded into another's: the command then acts on
    // none of the marked persons.
    QList<qint32> keys;
    QStringList unusable;
    const QList<dao::Bookmark> bookmarks = gridMarkedBookmarks(dbgListe);
    if (!m_rowClone) return QList<qint32>(bookmarks.size(), 0);
    const auto step = [&] {
        turn();
        return reading.canceled();
    };
    std::vector<std::optional<Variant>> stored;
    try {
        dao::ReadTransaction reads(m_rowClone);
        stored = m_rowClone->valuesAt(bookmarks, QStringLiteral("KEY"), step);
    } catch (...) {
        writeTrace(errorLogLine(objectName() + QStringLiteral(":markedKeys"), currentFailure()));
        stored.assign(static_cast<size_t>(bookmarks.size()), std::nullopt);
    }
    if (reading.canceled()) return {};
    keys.reserve(bookmarks.size());
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        if (step()) return {};
        // A row gone meanwhile counts as key 0.
        const std::optional<Variant>& value = stored[static_cast<size_t>(i)];
        qint32 key = 0;
        if (value) {
            if (const std::optional<qint32> named = keyFromStored(*value)) {
                key = *named;
            } else {
                try {
                    m_rowClone->setBookmark(bookmarks[i]);
                    unusable.append(unusablePersonKey(m_rowClone->value(QStringLiteral("SUCHCODE")), *value));
                } catch (...) {
                }
            }
        }
        keys.append(key);
    }
    if (!unusable.isEmpty()) {
        tellUnusablePersonKeys(unusable);
        return {};
    }
    if (refusedForSharedKeys(keys)) return {};
    return keys;
}

void kivPersonenliste::neu() {
    dbgListe->setFocus();
    newPerson(0, 0, QString());
}

void kivPersonenliste::aendern() {
    if (focusInFilterBar()) {
        applyFilterBar();
        return;
    }
    if (rowCount() == 0) return;
    // The row is read before the grid takes the focus: a grid without a current row would make
    // its first row current on taking it, unseen, and the command would act on that one.
    const bool one = gridMarkedCount(dbgListe) < 2;
    if (one && !hasCurrentRowOrTell()) return;
    std::optional<qint32> named = 0;
    if (one) named = currentKeyOrTell();
    if (!named) return;
    const qint32 key = *named;
    dbgListe->setFocus();
    if (one) {
        if (key != 0)
            openPerson(key);
        else
            QApplication::beep();
        return;
    }
    const QList<qint32> keys = markedKeys();
    if (keys.isEmpty()) return;
    comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), keys, true,
                   [] { notifyKeyChanged(0); });
}

void kivPersonenliste::loeschen() {
    if (rowCount() == 0) return;
    if (gridMarkedCount(dbgListe) == 0) {
        if (!hasCurrentRowOrTell()) return;
        markGridCurrentRow(dbgListe);
    }
    if (gridMarkedCount(dbgListe) == 1) {
        dbgListe->setCurrentBookmark(gridMarkedBookmarks(dbgListe).first());
        const std::optional<qint32> key = currentKeyOrTell();
        if (key && *key != 0)
            deletePerson(*key, true);
        else if (key)
            QApplication::beep();
    } else {
        const QList<qint32> keys = markedKeys();
        if (!keys.isEmpty()) deleteMarkedPersons(keys, true);
    }
    dbgListe->setFocus();
}

void kivPersonenliste::stammbaum() {
    if (!hasCurrentRowOrTell()) return;
    const std::optional<qint32> named = currentKeyOrTell();
    if (!named) return;
    const qint32 key = *named;
    if (key == 0) {
        QApplication::beep();
        return;
    }
    const Variant depth = currentValue(QStringLiteral("KIVRATIEFE"));
    makeTree(key, IsEmptyOrNull(depth) ? 0 : CLngErrorless(depth), true);
}

void kivPersonenliste::stammbaumKomplett() {
    if (askYesNo(QStringLiteral("Den kompletten Stammbaum (HTML-Seiten) wirklich neu erstellen?"), ansNo))
        makeAllTrees();
}

bool kivPersonenliste::hasCurrentRowOrTell() const {
    const QModelIndex current = dbgListe->currentIndex();
    if (current.isValid() && current.row() < rowCount()) return true;
    showMessage(QStringLiteral("Es ist keine Person ausgewählt. Bitte zuerst eine Person in der Liste "
                               "auswählen."),
                msgInformation);
    return false;
}

void kivPersonenliste::updateButtons() {
    const bool rows = rowCount() > 0;
    for (QPushButton* b : {cmdAendern, cmdLoeschen, cmdKivra, cmdKivraum, cmdOK})
        if (b) b->setEnabled(rows);
}

void kivPersonenliste::showCounts() {
    if (!m_bar) return;
    try {
        m_bar->setRecordCount(rowCount(), gridMarkedCount(dbgListe));
    } catch (...) {
    }
}

// ---- keys and mouse ----

bool kivPersonenliste::focusInFilterBar() const {
    if (!dbgListe->filterBarVisible()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    for (int i = 0; i < dbgListe->columnCount(); ++i)
        if (dbgListe->filterBarEdit(i) == focus) return true;
    return false;
}

bool kivPersonenliste::filterKeyDown(int column, QKeyEvent* event) {
    Q_UNUSED(column);
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    if (rowCount() == 0) {
        removeFilter();
        return true;
    }
    // Enter reaches the default button, as everywhere in the window; the list's default button
    // takes the filter-bar texts, as "Ändern" does with the focus in the bar.
    if (m_picker)
        pick();
    else
        applyFilterBar();
    return true;
}

bool kivPersonenliste::gridKeyDown(QKeyEvent* event) {
    int keyCode = 0, shift = 0;
    vbKeyEvent(event, keyCode, shift);
    bool taken = false;
    try {
        taken = m_sel && m_sel->handleKeyDown(keyCode, shift);
    } catch (...) {
        writeTrace(errorLogLine(objectName() + QStringLiteral(":dbgListe_KeyDown"), currentFailure()));
    }
    if (!taken && !m_picker) {
        if (keyCode == 45 && shift == 0) {
            neu();
            taken = true;
        } else if (keyCode == 46 && shift == 0) {
            loeschen();
            taken = true;
        } else {
            writeTrace(QStringLiteral("Taste '") + QString::number(keyCode) + QLatin1Char('\''));
        }
    }
    showCounts();
    return taken && !comTDBGridSelController::keyStaysWithGrid(keyCode);
}

bool kivPersonenliste::gridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                     const QPoint& pos) {
    dbgListe->setFocus();
    const int code = button == Qt::RightButton ? 2 : button == Qt::MiddleButton ? 4 : 1;
    bool taken = false;
    try {
        taken = m_sel && m_sel->handleMouseDown(code, vbShiftState(modifiers), pos.x(), pos.y());
    } catch (...) {
        writeTrace(errorLogLine(objectName() + QStringLiteral(":dbgListe_MouseDown"), currentFailure()));
    }
    popupEditMenu(dbgListe, pos, button, modifiers);
    return taken;
}

void kivPersonenliste::mousePressEvent(QMouseEvent* event) {
    popupEditMenu(this, event->position().toPoint(), event->button(), event->modifiers());
    comDialogForm::mousePressEvent(event);
}

void kivPersonenliste::popupEditMenu(QWidget* from, const QPoint& pos, Qt::MouseButton button,
                                     Qt::KeyboardModifiers modifiers) {
    if (button != Qt::RightButton) return;
    const QPoint inWindow = from->mapTo(this, pos);
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(inWindow), mapToGlobal(QPointF(inWindow)), button,
                      button, modifiers);
    callHook(hooks().showEditPopup, "showEditPopup", static_cast<QWidget*>(this),
             static_cast<const QMouseEvent*>(&event));
}

bool kivPersonenliste::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dbgListe && event->type() == QEvent::Resize) {
        // Once opened, the columns keep their share of the grid's width.
        const int width = dbgListe->width();
        if (m_settled && m_gridWidth > 0 && width > 0 && width != m_gridWidth) {
            const double ratio = double(width) / double(m_gridWidth);
            for (int i = 0; i < dbgListe->columnCount(); ++i)
                dbgListe->setColumnWidthTwips(i, dbgListe->columnWidthTwips(i) * ratio);
        }
        if (width > 0) m_gridWidth = width;
    }
    return comDialogForm::eventFilter(watched, event);
}

// ---- members the frame calls ----

std::optional<QTableView*> kivPersonenliste::getExportDBGrid() {
    return dbgListe;
}

std::optional<dao::RecordsetPtr> kivPersonenliste::getExportRecordset() {
    return m_rs;
}

std::optional<comTDBGridSelController*> kivPersonenliste::getMarkierenSelectionController() {
    return m_sel;
}

std::optional<qint32> kivPersonenliste::getReportkey() {
    return currentKey();
}

std::optional<QString> kivPersonenliste::getReportKeyType() {
    return QStringLiteral("KEY");
}

std::optional<QString> kivPersonenliste::getReportCategory() {
    return QStringLiteral("Person") + QStringLiteral(" (Liste)");
}

void showNewPersonenliste() {
    // Only a main window takes the list; without one none is made.
    if (!mainWindow()) return;
    if (!hooks().showChildForm) {
        traceUnfilledHook("showChildForm");
        return;
    }
    hooks().showChildForm(new kivPersonenliste());
}

} // namespace kivra
