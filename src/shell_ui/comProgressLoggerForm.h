#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "shell_ui/comDialogForm.h"
#include "shell_ui/comProgressLogger.h"

class QPushButton;

namespace kivra {

// The lines of the progress log and their view. A pass logs a line for each of a million
// persons: a line costs its UTF-8 bytes and one offset, and the view lays out and paints only
// the lines in sight, whatever their number. Every line is as wide as the widest so far, taken
// from the lines as they arrive; a horizontal scroll bar reaches the end of the widest.
class comProgressLogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit comProgressLogView(QWidget* parent = nullptr);

    void append(const QString& text);
    void append(const QStringList& texts);
    void replace(int row, const QString& text);
    int count() const { return static_cast<int>(m_lineCount); }
    QString line(int row) const;

    // The lines up to here are in the scroll range; the newest of them is the current line.
    int shownCount() const { return m_shown; }
    int currentRow() const { return m_shown - 1; }
    // Takes the lines stored since the last call into the scroll range and scrolls to the
    // newest, which becomes the current line.
    void showNewLines();

    // The bytes the lines take in the store.
    qsizetype storedBytes() const;

    int widest() const { return m_widest; }
    int rowHeight() const { return m_rowHeight; }
    // The first line in sight and how many fit into the view.
    int firstVisibleRow() const;
    int visibleRows() const;
    // The lines the last paint laid out, and the first of them.
    int laidOutRows() const { return m_laidOut; }
    int firstLaidOutRow() const { return m_firstLaidOut; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Lines in blocks of a fixed number each: a block's text and its lines' ends grow on their
    // own, so the store never copies the whole log to grow. A block stays small (4,096 lines): a
    // text that grows stands twice in memory for a moment, and that moment should cost the same
    // at a hundred thousand lines as at a thousand.
    static constexpr int kBlockBits = 12;
    struct Block {
        QByteArray text;
        std::vector<quint32> ends; // end of each line in text
    };
    void widenFor(const QString& text);
    int lineWidth(const QString& text);
    void measure();
    void updateScrollBars();

    std::vector<Block> m_blocks;
    qsizetype m_lineCount = 0;
    int m_shown = 0;
    int m_widest = 0;
    int m_rowHeight = 0;
    int m_laidOut = 0;
    int m_firstLaidOut = 0;
    QFont m_advanceFont;
    std::vector<int> m_advances; // of the Latin-1 characters in m_advanceFont
};

// The progress log: a modeless window listing the steps of a long operation. While the run
// goes on it cannot be closed; afterwards the user closes it or saves the lines to a file.
class comProgressLoggerForm : public comDialogForm {
    Q_OBJECT
public:
    comProgressLoggerForm();

    // Appends a line and selects it, so the list scrolls to the newest line; while lines come
    // in quick succession, the list shows them at the end of the paint interval.
    void addItem(const QString& item);
    // Appends the lines as addItem appends each, measured together.
    void addItems(const QStringList& items);
    // The lines added so far, shown or not yet.
    int lineCount() const;
    QString line(int row) const;
    void setLine(int row, const QString& text);
    // The run has ended: the window may be closed and saved; Enter presses the button next names.
    void doStop(LoggerNext next = LoggerNext::Save);

    bool isRunning() const { return m_running; }

    // The run may be stopped: while it goes on, Escape (in the log or in any window behind it)
    // asks whether to stop it, as the progress window does, and no input reaches the windows
    // behind the log. stopRequested() answers whether the user said so.
    void allowStop();
    bool stopRequested() const { return m_stopRequested; }

    comProgressLogView* listProgress = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveLog();
    void resumePainting();
    void linesAdded();

    void askStop();

    bool m_running = true;
    bool m_stoppable = false;
    bool m_stopRequested = false;
    bool m_asking = false; // the question is open: its box takes the input
    bool m_pending = false;
    QTimer m_paintPause; // runs while new lines wait to be shown
};

} // namespace kivra
