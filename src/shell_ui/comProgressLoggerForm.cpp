#include "shell_ui/comProgressLoggerForm.h"

#include "common/comBusyCancelScope.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comInputEvents.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comSystemError.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comWholeFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cerrno>

namespace kivra {

comProgressLogView::comProgressLogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    measure();
}

void comProgressLogView::measure() {
    const QFontMetrics metrics = fontMetrics();
    m_rowHeight = metrics.height() + 2;
    m_advanceFont = font();
    m_advances.assign(256, 0);
    for (int c = 0x20; c < 256; ++c)
        m_advances[static_cast<size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    verticalScrollBar()->setSingleStep(1);
}

void comProgressLogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The widths measured so far were of the old font: measured again, once.
        measure();
        m_widest = 0;
        for (int row = 0; row < count(); ++row)
            widenFor(line(row));
        updateScrollBars();
    }
}

QString comProgressLogView::line(int row) const {
    if (row < 0 || row >= count()) return QString();
    const Block& block = m_blocks[static_cast<size_t>(row >> kBlockBits)];
    const auto index = static_cast<size_t>(row & ((1 << kBlockBits) - 1));
    const quint32 begin = index == 0 ? 0 : block.ends[index - 1];
    return QString::fromUtf8(block.text.constData() + begin,
                             static_cast<qsizetype>(block.ends[index] - begin));
}

qsizetype comProgressLogView::storedBytes() const {
    qsizetype bytes = 0;
    for (const Block& block : m_blocks)
        bytes += block.text.capacity() + static_cast<qsizetype>(block.ends.capacity() * sizeof(quint32));
    return bytes;
}

void comProgressLogView::append(const QString& text) {
    if ((m_lineCount & ((1 << kBlockBits) - 1)) == 0) {
        m_blocks.emplace_back();
        m_blocks.back().ends.reserve(static_cast<size_t>(1) << kBlockBits);
    }
    Block& block = m_blocks.back();
    block.text += text.toUtf8();
    block.ends.push_back(static_cast<quint32>(block.text.size()));
    ++m_lineCount;
    widenFor(text);
}

void comProgressLogView::append(const QStringList& texts) {
    for (const QString& text : texts)
        append(text);
}

void comProgressLogView::replace(int row, const QString& text) {
    if (row < 0 || row >= count()) return;
    // The count of a running step rewrites the last line of the log, which stands last in its
    // block: cut off and appended anew. Another line rebuilds its block.
    Block& block = m_blocks[static_cast<size_t>(row >> kBlockBits)];
    const auto index = static_cast<size_t>(row & ((1 << kBlockBits) - 1));
    QStringList tail;
    for (size_t i = index + 1; i < block.ends.size(); ++i)
        tail.append(line(row + static_cast<int>(i - index)));
    block.text.truncate(index == 0 ? 0 : static_cast<qsizetype>(block.ends[index - 1]));
    block.ends.resize(index);
    for (const QString& t : QStringList{text} + tail) {
        block.text += t.toUtf8();
        block.ends.push_back(static_cast<quint32>(block.text.size()));
    }
    widenFor(text);
    if (row < m_shown) {
        updateScrollBars();
        viewport()->update();
    }
}

void comProgressLogView::widenFor(const QString& text) {
    m_widest = qMax(m_widest, lineWidth(text) + 8);
}

int comProgressLogView::lineWidth(const QString& text) {
    // Laying out every line of a run of thousands cost more than the work the lines report.
    // A line of Latin-1 characters is taken as the sum of its characters' advances, kept per
    // font, with room for kerning on top, so it is never narrower than laid out; other lines
    // are laid out.
    if (m_advanceFont != font()) measure();
    int sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0xFF || (u >= 0x7F && u < 0xA0)) return fontMetrics().horizontalAdvance(text);
        sum += m_advances[u];
    }
    return sum + 2 + static_cast<int>(text.size() / 8);
}

int comProgressLogView::visibleRows() const {
    return m_rowHeight > 0 ? qMax(1, viewport()->height() / m_rowHeight) : 1;
}

int comProgressLogView::firstVisibleRow() const {
    return verticalScrollBar()->value();
}

void comProgressLogView::updateScrollBars() {
    // Scrolled by whole lines: the range is the lines that can stand first in the view.
    verticalScrollBar()->setRange(0, qMax(0, m_shown - visibleRows()));
    verticalScrollBar()->setPageStep(visibleRows());
    horizontalScrollBar()->setRange(0, qMax(0, m_widest - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(qMax(1, m_rowHeight));
}

void comProgressLogView::showNewLines() {
    m_shown = count();
    updateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void comProgressLogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    updateScrollBars();
    if (atEnd) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void comProgressLogView::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void comProgressLogView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int first = firstVisibleRow();
    const int last = qMin(m_shown, first + visibleRows() + 1);
    const int x = -horizontalScrollBar()->value();
    const int width = qMax(m_widest, viewport()->width());
    m_firstLaidOut = first;
    m_laidOut = qMax(0, last - first);
    const QPalette& colours = palette();
    for (int row = first; row < last; ++row) {
        const QRect rect(x, (row - first) * m_rowHeight, width, m_rowHeight);
        if (!rect.intersects(event->rect())) continue;
        // The newest line stands selected, as the user has always seen it.
        const bool current = row == currentRow();
        if (current) painter.fillRect(rect, colours.brush(QPalette::Highlight));
        painter.setPen(colours.color(current ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         line(row));
    }
}

comProgressLoggerForm::comProgressLoggerForm()
    : comDialogForm(nullptr, QStringLiteral("comProgressLoggerForm"), QString(),
                    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(pixelsFromTwips(5010), pixelsFromTwips(3900));

    listProgress = new comProgressLogView(this);
    listProgress->setObjectName(QStringLiteral("listProgress"));
    m_paintPause.setSingleShot(true);
    m_paintPause.setInterval(40);
    connect(&m_paintPause, &QTimer::timeout, this, &comProgressLoggerForm::resumePainting);
    cmdSave = makeButton(
        "cmdSave", QStringLiteral("&Speichern"), 0, [this] { saveLog(); }, Role::Default, 0);
    // Escape acts as "Schliessen", and like the button only once the run has ended.
    cmdClose = makeButton(
        "cmdClose", QStringLiteral("Schliessen"), 0, [this] { close(); }, Role::Cancel, 0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listProgress);
    layout->addLayout(buttons);

    // Running from the start: nothing may close or save the log until the run has ended.
    m_running = true;
    cmdClose->setEnabled(false);
    cmdSave->setEnabled(false);
    scaleNow();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void comProgressLoggerForm::addItem(const QString& item) {
    listProgress->append(item);
    linesAdded();
}

void comProgressLoggerForm::addItems(const QStringList& items) {
    if (items.isEmpty()) return;
    listProgress->append(items);
    linesAdded();
}

void comProgressLoggerForm::linesAdded() {
    // A pass logs thousands of lines a second and gives the event loop a turn now and then: the
    // new lines are taken into the scroll range, and the view painted, at most once per paint
    // interval.
    if (m_paintPause.isActive()) {
        m_pending = true;
        return;
    }
    listProgress->showNewLines();
    m_pending = false;
    m_paintPause.start();
}

int comProgressLoggerForm::lineCount() const {
    return listProgress->count();
}

QString comProgressLoggerForm::line(int row) const {
    return listProgress->line(row);
}

void comProgressLoggerForm::setLine(int row, const QString& text) {
    listProgress->replace(row, text);
}

void comProgressLoggerForm::resumePainting() {
    m_paintPause.stop();
    if (m_pending || listProgress->shownCount() != listProgress->count()) listProgress->showNewLines();
    m_pending = false;
}

void comProgressLoggerForm::doStop(LoggerNext next) {
    resumePainting();
    // The run's last lines (what to do next) must be read whole: the window grows to its widest
    // line, as far as the screen lets it, and stays centred.
    const int missing = listProgress->widest() + 2 * listProgress->frameWidth() +
                        listProgress->verticalScrollBar()->sizeHint().width() - listProgress->width();
    if (missing > 0) {
        const QRect screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect();
        const int width =
            screen.isValid() ? qMin(this->width() + missing, screen.width()) : this->width() + missing;
        const QPoint centre = geometry().center();
        setFixedSize(width, height());
        move(centre.x() - width / 2, y());
        listProgress->showNewLines();
    }
    m_running = false;
    if (m_stoppable) QCoreApplication::instance()->removeEventFilter(this);
    m_stoppable = false;
    cmdClose->setEnabled(true);
    cmdSave->setEnabled(true);
    setDefaultButton(next == LoggerNext::Close ? cmdClose : cmdSave);
    comBusyCancelScope::commandWindowDone();
}

void comProgressLoggerForm::allowStop() {
    if (m_stoppable || !m_running) return;
    m_stoppable = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void comProgressLoggerForm::askStop() {
    if (m_asking || m_stopRequested) return;
    m_asking = true;
    const bool stop = askYesNo(msgText(QStringLiteral("Die Bearbeitung wirklich abbrechen?")), ansNo);
    m_asking = false;
    if (stop) m_stopRequested = true;
}

bool comProgressLoggerForm::eventFilter(QObject* watched, QEvent* event) {
    // While the run may be stopped, the log is the command's only window: its own input is
    // its own, the question's box takes its answer, and nothing else gets a key or a click.
    if (!m_stoppable || m_asking) return comDialogForm::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool ours = widget && widget->window() == this;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        askStop();
        return true;
    }
    if (isInputEvent(event->type())) return !ours;
    switch (event->type()) {
    case QEvent::Close:
        // A window behind closed by its frame would take the database from under the run; the
        // main window's close is the user's wish to end the program once the run has ended.
        if (event->spontaneous() && !ours) {
            event->ignore();
            if (QWidget* window = eventWindow(watched); window && window == mainWindow())
                comBusyCancelScope::closeMainAfterCommand();
            return true;
        }
        break;
    default:
        break;
    }
    return comDialogForm::eventFilter(watched, event);
}

void comProgressLoggerForm::closeEvent(QCloseEvent* event) {
    if (m_running) {
        QApplication::beep();
        event->ignore();
        return;
    }
    unregisterForm(this);
    event->accept();
}

// Escape acts as "Schliessen", and like the button only once the run has ended; before, on a
// run that may be stopped, it asks whether to stop it.
void comProgressLoggerForm::reject() {
    if (cmdClose->isEnabled())
        close();
    else if (m_stoppable)
        askStop();
}

void comProgressLoggerForm::saveLog() {
    const QString path = FileSave(
        getFileFilter(QStringLiteral("*.log")) + QStringLiteral("|") + getFileFilter(QStringLiteral("*.*")),
        QStringLiteral("Speicherziel auswählen"), baseFolder, QString(), this, true);
    if (path.trimmed().isEmpty()) return;

    QByteArray bytes;
    for (int i = 0; i < lineCount(); ++i) {
        // A character the code page lacks is kept as a numeric reference, never dropped.
        bytes += toWindows1252(line(i), Unmappable::HtmlReference);
        bytes += "\r\n";
    }
    // Replaced whole: a failed write leaves the file that was there as it was.
    QString error, notice;
    if (!writeWholeFile(path, bytes, &error, WriteTarget::UserChosen, &notice)) {
        showMessage(
            msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"), {error}),
            msgCritical);
        return;
    }
    // Saved over where it stands: said with the success.
    showMessage(msgText(QStringLiteral("Log-Datei wurde erfolgreich gespeichert!")) +
                    (notice.isEmpty() ? QString() : QStringLiteral("\r\n") + notice),
                msgInformation);
}

} // namespace kivra
