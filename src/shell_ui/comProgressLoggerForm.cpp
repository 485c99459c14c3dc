#include "shell_ui/comProgressLoggerForm.h"

#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comNurDeutsch.h"
#include "common/comOpenDocument.h"
#include "common/comOptionen.h"
#include "common/comSystemError.h"
#include "platform/variant/comCodepage.h"
#include "shell_ui/comFormResizeController.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cerrno>

namespace kivra {

// The lines of the log, held compactly: a pass logs a line for each of 100,000 persons, and a
// string object and a list item per line cost several hundred bytes each. Here a line costs
// its UTF-8 bytes and one offset. Lines are stored at once but announced to the view only
// when the form shows them, so the view lays itself out once per paint interval.
class ProgressLines : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_shown;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= count()) return QVariant();
        if (role == Qt::SizeHintRole && m_hint.isValid()) return m_hint;
        if (role != Qt::DisplayRole) return QVariant();
        return line(index.row());
    }

    int count() const { return static_cast<int>(m_ends.size()); }
    QString line(int row) const {
        if (row < 0 || row >= count()) return QString();
        const quint32 begin = row == 0 ? 0 : m_ends[static_cast<size_t>(row - 1)];
        return QString::fromUtf8(m_text.constData() + begin,
                                 static_cast<qsizetype>(m_ends[static_cast<size_t>(row)] - begin));
    }
    void append(const QString& text) {
        m_text += text.toUtf8();
        m_ends.push_back(static_cast<quint32>(m_text.size()));
    }
    void replace(int row, const QString& text) {
        if (row < 0 || row >= count()) return;
        if (row == count() - 1) {
            // The count of a running step rewrites the last line: cut it off and append anew.
            m_text.truncate(row == 0 ? 0 : static_cast<qsizetype>(m_ends[static_cast<size_t>(row - 1)]));
            m_ends.pop_back();
            append(text);
        } else {
            QStringList lines;
            for (int i = 0; i < count(); ++i)
                lines.append(i == row ? text : line(i));
            m_text.clear();
            m_ends.clear();
            for (const QString& l : lines)
                append(l);
        }
        if (row < m_shown) Q_EMIT dataChanged(index(row), index(row));
    }
    int widest() const { return m_hint.width(); }
    // Every line is as wide as the widest so far.
    void widen(int width, int height) {
        if (width > m_hint.width() || height > m_hint.height())
            m_hint = QSize(qMax(width, m_hint.width()), qMax(height, m_hint.height()));
    }
    // Announces the lines stored since the last call.
    void show() {
        if (m_shown == count()) return;
        beginInsertRows(QModelIndex(), m_shown, count() - 1);
        m_shown = count();
        endInsertRows();
    }

private:
    QByteArray m_text;
    std::vector<quint32> m_ends; // end of each line in m_text
    int m_shown = 0;
    QSize m_hint;
};

comProgressLoggerForm::comProgressLoggerForm()
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("comProgressLoggerForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    registerForm(this);
    setFixedSize(pixelsFromTwips(5010), pixelsFromTwips(3900));

    listProgress = new QListView(this);
    listProgress->setObjectName(QStringLiteral("listProgress"));
    m_lines = new ProgressLines(this);
    listProgress->setModel(m_lines);
    // Every line is one line of text: with uniform sizes adding and selecting a line does not
    // lay out the whole list again, which made a log of thousands of lines slow quadratically.
    listProgress->setUniformItemSizes(true);
    listProgress->setTextElideMode(Qt::ElideNone);
    listProgress->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_paintPause.setSingleShot(true);
    m_paintPause.setInterval(40);
    connect(&m_paintPause, &QTimer::timeout, this, &comProgressLoggerForm::resumePainting);
    listProgress->installEventFilter(this);
    cmdSave = new QPushButton(QStringLiteral("&Speichern"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setDefault(true);
    cmdClose = new QPushButton(QStringLiteral("Schliessen"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    setEnterRule(cmdClose);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listProgress);
    layout->addLayout(buttons);

    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdSave, &QPushButton::clicked, this, &comProgressLoggerForm::saveLog);

    // Running from the start: nothing may close or save the log until the run has ended.
    m_running = true;
    cmdClose->setEnabled(false);
    cmdSave->setEnabled(false);
    auto* resizer = new comFormResizeController(this);
    resizer->loadInitialValues(this, nullptr, comOptScaleFactor(-1), true);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    comSetLocals(this, true);
}

void comProgressLoggerForm::addItem(const QString& item) {
    // A pass logs thousands of lines a second and gives the event loop a turn after each. A
    // repaint for every line, and the new layout of the list that each shown line asks for,
    // took longer than the work the lines report. The lines are shown, the list laid out and
    // painted, and its last line selected, at most once per paint interval.
    m_lines->append(item);
    widenFor(item);
    if (m_paintPause.isActive()) return;
    showNewLines();
    listProgress->viewport()->setUpdatesEnabled(false);
    m_paintPause.start();
}

void comProgressLoggerForm::addItems(const QStringList& items) {
    if (items.isEmpty()) return;
    for (const QString& item : items)
        m_lines->append(item);
    widenFor(items);
    if (m_paintPause.isActive()) return;
    showNewLines();
    listProgress->viewport()->setUpdatesEnabled(false);
    m_paintPause.start();
}

int comProgressLoggerForm::lineCount() const {
    return m_lines->count();
}

QString comProgressLoggerForm::line(int row) const {
    return m_lines->line(row);
}

void comProgressLoggerForm::setLine(int row, const QString& text) {
    m_lines->replace(row, text);
    widenFor(text);
}

void comProgressLoggerForm::widenFor(const QString& text) {
    // With uniform sizes the list takes one line's size for all (the last line's when it lays
    // out): every line answers the widest width so far, so long lines (paths) stay whole behind
    // a horizontal scroll bar instead of being cut.
    const QFontMetrics metrics = listProgress->fontMetrics();
    m_lines->widen(lineWidth(metrics, text) + 8, metrics.height() + 2);
}

void comProgressLoggerForm::widenFor(const QStringList& texts) {
    // The font and its measures are looked up once for all the lines, not once for each.
    const QFontMetrics metrics = listProgress->fontMetrics();
    int widest = 0;
    for (const QString& text : texts)
        widest = qMax(widest, lineWidth(metrics, text));
    m_lines->widen(widest + 8, metrics.height() + 2);
}

int comProgressLoggerForm::lineWidth(const QFontMetrics& metrics, const QString& text) {
    // Laying out every line of a run of thousands cost more than the work the lines report.
    // A line of Latin-1 characters is taken as the sum of its characters' advances, kept per
    // font, with room for kerning on top, so it is never narrower than laid out; other lines
    // are laid out.
    if (m_advanceFont != listProgress->font() || m_advances.empty()) {
        m_advanceFont = listProgress->font();
        m_advances.assign(256, 0);
        for (int c = 0x20; c < 256; ++c)
            m_advances[static_cast<size_t>(c)] = metrics.horizontalAdvance(QChar(c));
    }
    int sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u > 0xFF || (u >= 0x7F && u < 0xA0)) return metrics.horizontalAdvance(text);
        sum += m_advances[u];
    }
    return sum + 2 + static_cast<int>(text.size() / 8);
}

void comProgressLoggerForm::showNewLines() {
    m_lines->show();
    // Laid out before the last line is brought into sight: a long line brings the horizontal
    // scroll bar only with the layout, and the bar would then cover the last line.
    listProgress->doItemsLayout();
    listProgress->setCurrentIndex(m_lines->index(m_lines->rowCount() - 1));
    listProgress->scrollTo(listProgress->currentIndex());
}

void comProgressLoggerForm::resumePainting() {
    m_paintPause.stop();
    listProgress->viewport()->setUpdatesEnabled(true);
    showNewLines();
}

bool comProgressLoggerForm::eventFilter(QObject* watched, QEvent* event) {
    // The list's delayed layout runs on its timers; held back while painting pauses.
    if (watched == listProgress && event->type() == QEvent::Timer && m_paintPause.isActive()) return true;
    return QDialog::eventFilter(watched, event);
}

void comProgressLoggerForm::doStop() {
    resumePainting();
    // The run's last lines (what to do next) must be read whole: the window grows to its widest
    // line, as far as the screen lets it, and stays centred.
    const int missing = m_lines->widest() + 2 * listProgress->frameWidth() +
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
        showNewLines();
    }
    m_running = false;
    cmdClose->setEnabled(true);
    cmdSave->setEnabled(true);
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

// Escape acts as "Schliessen", and like the button only once the run has ended.
void comProgressLoggerForm::reject() {
    if (cmdClose->isEnabled()) close();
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
    QFile file(path);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    int error = written ? 0 : errno;
    if (written) {
        written = file.write(bytes) == bytes.size() && file.flush();
        if (!written) error = errno;
        file.close();
    }
    if (!written) {
        // Creating a file only misses an entry when a folder of its path is missing.
        const RuntimeError failure =
            error == ENOENT ? RuntimeError{76, runtimeErrorText(76)} : runtimeErrorFromErrno(error);
        showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                            {failure.description}),
                    msgCritical);
        return;
    }
    showMessage(msgText(QStringLiteral("Log-Datei wurde erfolgreich gespeichert!")), msgInformation);
}

} // namespace kivra
