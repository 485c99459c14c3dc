#include "shell_ui/comProgressIndicatorForm.h"

#include "common/comBusyCancelScope.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comTickCount.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace kivra {

namespace {

constexpr int designWidth = 6795;
constexpr int designHeight = 2880;
constexpr int rowTop[5] = {120, 450, 780, 1110, 1440};

} // namespace

comProgressIndicatorForm::comProgressIndicatorForm()
    : comDialogForm(nullptr, QStringLiteral("comProgressIndicatorForm"), QString(),
                    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Statusanzeige..."));
    setPlainBackground();
    setFixedSize(pixelsFromTwips(designWidth), pixelsFromTwips(designHeight));

    for (int i = 0; i < lineCount; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("labLine%1").arg(i));
        if (i < 5)
            label->setGeometry(pixelsFromTwips(120), pixelsFromTwips(rowTop[i]), pixelsFromTwips(6555),
                               pixelsFromTwips(255));
        else
            label->setGeometry(pixelsFromTwips(3780), pixelsFromTwips(rowTop[i - 5]), pixelsFromTwips(2910),
                               pixelsFromTwips(255));
        labLine[i] = label;
    }
    // Created after the lines, so a number field lies on top of the full-width line it covers.
    QFont fieldFont = font();
    fieldFont.setBold(true);
    fieldFont.setPointSizeF(8.25);
    for (int i = 0; i < lineCount; ++i) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("txtFeld%1").arg(i));
        field->setGeometry(pixelsFromTwips(i < 5 ? 2310 : 5430), pixelsFromTwips(rowTop[i % 5]),
                           pixelsFromTwips(1245), pixelsFromTwips(315));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFont(fieldFont);
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        QPalette p = field->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Light));
        field->setPalette(p);
        txtFeld[i] = field;
    }
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(pixelsFromTwips(120), pixelsFromTwips(1890), pixelsFromTwips(6555),
                             pixelsFromTwips(315));
    progressBar->setRange(0, 100);
    progressBar->setValue(0);

    // Escape presses it, but asks only while it is shown; Enter only while it has the focus, and
    // its question defaults to going on.
    cmdCancel = makeButton(
        "cmdCancel", QStringLiteral("Abbrechen"), 0,
        [this] {
            if (!cmdCancel->isHidden()) askCancel();
        },
        Role::Cancel, 0);
    cmdCancel->setGeometry(pixelsFromTwips(2850), pixelsFromTwips(2370), pixelsFromTwips(1155),
                           pixelsFromTwips(375));
}

void comProgressIndicatorForm::constructor(const QString& l_Title, int l_linecount, bool l_showprogressbar,
                                           bool l_showCancelButton, qint32 l_updateIntervallMs) {
    m_title = l_Title;
    m_lineCount = l_linecount;
    m_showProgressBar = l_showprogressbar;
    m_showCancelButton = l_showCancelButton;
    m_updateIntervalMs = l_updateIntervallMs;
    m_lastEventTurn = tickCount();
}

void comProgressIndicatorForm::ensureLoaded() {
    if (m_loaded) return;
    m_loaded = true;
    fitToUse();
}

// Shrinks the design to what is used: the rows below the last line, the bar and the button.
void comProgressIndicatorForm::fitToUse() {
    const int lines = qBound(1, m_lineCount, 5);
    const int gap = height() - cmdCancel->y();
    int spare = labLine[4]->y() - labLine[lines - 1]->y();
    progressBar->move(progressBar->x(), progressBar->y() - spare);
    cmdCancel->move(cmdCancel->x(), cmdCancel->y() - spare);
    if (!m_showProgressBar) {
        spare += cmdCancel->y() - progressBar->y();
        cmdCancel->move(cmdCancel->x(), progressBar->y());
        progressBar->hide();
    }
    if (!m_showCancelButton) {
        cmdCancel->hide();
        spare += gap;
    }
    setFixedSize(width(), height() - spare);
    setWindowTitle(m_title);
    refreshIfDue();
}

void comProgressIndicatorForm::setTitel(const QString& sTitle) {
    ensureLoaded();
    setWindowTitle(sTitle);
}

void comProgressIndicatorForm::setNumber(int Index, const QString& Number) {
    ensureLoaded();
    if (Index < 0 || Index >= lineCount) return;
    txtFeld[Index]->setText(Number);
    refreshIfDue();
}

void comProgressIndicatorForm::setText(int Index, const QString& text) {
    ensureLoaded();
    if (Index < 0 || Index >= lineCount) return;
    labLine[Index]->setText(text);
    refreshIfDue();
}

bool comProgressIndicatorForm::isCanceled() const {
    return !cmdCancel->isEnabledTo(const_cast<comProgressIndicatorForm*>(this));
}

void comProgressIndicatorForm::setProgressBounds(qint32 min, qint32 max) {
    ensureLoaded();
    const int value = progressBar->value();
    progressBar->setMinimum(min);
    progressBar->setMaximum(max);
    // Qt resets a bar whose value left the new range to "no progress"; keep it at a bound.
    if (value != progressBar->value()) progressBar->setValue(qBound(min, value, qMax(min, max)));
    refreshIfDue();
}

void comProgressIndicatorForm::setProgress(qint32 curValue) {
    ensureLoaded();
    // QProgressBar ignores a value outside its bounds, which leaves the bar as it was.
    progressBar->setValue(curValue);
    refreshIfDue();
}

void comProgressIndicatorForm::gainProgress(qint32 lCount) {
    ensureLoaded();
    if (progressBar->maximum() > progressBar->value()) {
        const qint64 next = qint64(progressBar->value()) + (lCount == 0 ? 1 : lCount);
        if (next >= progressBar->minimum() && next <= progressBar->maximum())
            progressBar->setValue(static_cast<int>(next));
    }
    refreshIfDue();
}

void comProgressIndicatorForm::setProgressToEnd() {
    ensureLoaded();
    if (m_showProgressBar) setProgress(progressBar->maximum());
}

void comProgressIndicatorForm::setLineVisible(int index, bool visible) {
    ensureLoaded();
    labLine[index]->setVisible(visible);
    fitRow(index % 5);
}

void comProgressIndicatorForm::setFieldVisible(int index, bool visible) {
    ensureLoaded();
    txtFeld[index]->setVisible(visible);
    fitRow(index % 5);
}

// A line of text ends before the next shown field or line of its row, so neither hides the
// other's text; alone in its row it keeps the full width.
void comProgressIndicatorForm::fitRow(int row) {
    const int gap = pixelsFromTwips(60);
    const int rowEnd = labLine[row]->x() + pixelsFromTwips(6555);
    auto endBefore = [](QLabel* label, std::initializer_list<QWidget*> next, int end, int space) {
        for (QWidget* w : next)
            if (!w->isHidden()) end = qMin(end, w->x() - space);
        label->resize(qMax(0, end - label->x()), label->height());
    };
    endBefore(labLine[row], {txtFeld[row], labLine[row + 5], txtFeld[row + 5]}, rowEnd, gap);
    endBefore(labLine[row + 5], {txtFeld[row + 5]}, rowEnd, gap);
}

void comProgressIndicatorForm::unload() {
    m_unloading = true;
    unregisterForm(this);
    hide();
    deleteLater();
}

// The event turn: the message loop runs only when more than the update interval has passed
// since the last turn, however often the operation updates the window, and at the latest after
// maxUpdatesBetweenTurns updates, however quickly they come.
void comProgressIndicatorForm::refreshIfDue() {
    const quint32 now = tickCount();
    if (++m_updatesSinceTurn >= maxUpdatesBetweenTurns ||
        qint64(ticksBetween(m_lastEventTurn, now)) > qint64(m_updateIntervalMs)) {
        m_lastEventTurn = now;
        m_updatesSinceTurn = 0;
        comBusyCancelScope::letEventsRun();
    }
}

void comProgressIndicatorForm::askCancel() {
    if (askYesNo(msgText(QStringLiteral("Die Bearbeitung wirklich abbrechen?")), ansNo)) {
        cmdCancel->setEnabled(false);
        emit canceled();
    }
}

void comProgressIndicatorForm::cancelWithoutQuestion() {
    if (cmdCancel->isHidden() || isCanceled()) return;
    cmdCancel->setEnabled(false);
    emit canceled();
}

// Only the module closes the window. The close box asks the cancel question when the window
// has a cancel button, but the window stays open until the operation stops it.
void comProgressIndicatorForm::closeEvent(QCloseEvent* event) {
    if (m_unloading) {
        event->accept();
        return;
    }
    event->ignore();
    if (!cmdCancel->isHidden() && !isCanceled()) askCancel();
}

void comProgressIndicatorForm::reject() {
    if (!cmdCancel->isHidden() && !isCanceled())
        cmdCancel->click();
    else if (cmdCancel->isHidden())
        comBusyCancelScope::sayCannotStop(); // work without "Abbrechen" (the repair) runs whole
}

} // namespace kivra
