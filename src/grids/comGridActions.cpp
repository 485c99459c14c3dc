/*
 * Applies stored settings to a list grid's look, fits its columns, and puts its rows out as a
 * printout or an HTML report. Both outputs take the visible columns in screen order and the rows
 * that GridOutputRows picks, and read each cell as the model's display text. gridPrint and
 * gridReport open the progress window and pass callbacks to gridPrintPages and gridWriteReport,
 * which know nothing of that window and end early when a callback answers false. The printout
 * measures a page's worth of rows before it paints them. The report goes through a ReplacementFile
 * that is committed only after the last part was written.
 */
#include "grids/comGridActions.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "platform/dao/JetFunctions.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/printer/PrintJob.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comColor.h"
#include "shell_ui/comPrintJobStart.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comWorkerRun.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <algorithm>

namespace kivra {

namespace {

// The section is the model's logical column, not the place on the screen, so cells are still read
// from the right column after the user has moved it.
struct OutputColumn {
    int section;
    QString heading;
    double widthTwips;
    Qt::Alignment alignment;
};

// The columns the grid shows, in the order it shows them, with their headings.
QList<OutputColumn> outputColumns(const KivGridView* grid) {
    QList<OutputColumn> columns;
    const QAbstractItemModel* model = grid->model();
    const QHeaderView* header = grid->horizontalHeader();
    if (!model || !header) return columns;
    // Walks the places on the screen and turns each into its logical section: if section 2 was
    // dragged to the front, visual 0 yields section 2 and it comes out first.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (grid->isColumnHidden(section)) continue;
        Qt::Alignment alignment = Qt::AlignLeft;
        // The model may have more sections than the grid has defined columns; those beyond stay
        // left-aligned, and column() is only asked within its range.
        if (section < grid->columnCount()) alignment = grid->column(section).alignment;
        // Pixels become twips here, so 100 pixels at 15 twips each are stored as 1500.
        columns.append({section, model->headerData(section, Qt::Horizontal).toString(),
                        grid->columnWidth(section) * grid->twipsPerPixel(), alignment});
    }
    return columns;
}

// Needs a grid with a model. The loops here meet that because outputColumns gives no column
// without one, and a row without columns reads no cell.
QString cellText(const KivGridView* grid, int row, int section) {
    return grid->model()->index(row, section).data(Qt::DisplayRole).toString();
}

// toHtmlEscaped leaves the apostrophe alone, so it is replaced afterwards; done first, the
// ampersand of its entity would itself be escaped.
QString htmlEscaped(const QString& text) {
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

} // namespace

// A text shorter than six digits is filled with F on the left, so "80" becomes "FFFF80". An empty
// or longer text goes to comColorFromHex as it is.
QColor gridColour(const QString& hex) {
    QString text = hex.trimmed();
    if (!text.isEmpty() && text.size() < 6) text = text.rightJustified(6, QLatin1Char('F'));
    const qint32 value = comColorFromHex(text);
    return QColor(comColorRed(value), comColorGreen(value), comColorBlue(value));
}

// An empty text, a fraction such as "3.5" and a number too large for int all fail toInt and yield
// the previous value.
int gridNumberOr(const QString& text, int previous) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : previous;
}

// The order counts near the end: the marking mode must be set before the current row's colours are
// chosen by it, and the marked row's colours before the current row copies them.
void applyGridLook(KivGridView& g, const GridSettingReader& get, const GridFlagReader& is,
                   bool multiSelectDefault) {
    // The grid is read-only; Enter and Tab keep their plain meaning.
    g.setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.setMarqueeStyle(
        gridNumberOr(get(QStringLiteral("MarqueeStyle"), QStringLiteral("3")), g.marqueeStyle()));
    // Without a colour of its own the dead area takes the one stored for the dialogs, with ECE9D8
    // as the default there.
    QString dead = get(QStringLiteral("Hintergrundfarbe"), noInitDefault);
    if (IsEmptyOrNull(dead))
        dead = GetSetting(QCoreApplication::applicationName(), QStringLiteral("Farbverlauf"),
                          QStringLiteral("Dialoge:Farbe1"), QStringLiteral("ECE9D8"));
    g.setDeadAreaColor(gridColour(dead));
    // The flag wins over the number: "MultiSelectNone" is read only when "Mehrfachauswahl" is off.
    const int mode =
        is(QStringLiteral("Mehrfachauswahl"), multiSelectDefault)
            ? 2
            : gridNumberOr(get(QStringLiteral("MultiSelectNone"), QStringLiteral("0")), g.marksMode());
    g.setMarksMode(mode);
    g.setAppearance(gridNumberOr(get(QStringLiteral("Erscheinung"), QStringLiteral("0")), g.appearance()));
    g.setBorderStyle(is(QStringLiteral("Rahmen"), true) ? 1 : 0);
    g.setScrollTrack(is(QStringLiteral("Scroll-Automatik"), true));
    g.setCellTips(gridNumberOr(get(QStringLiteral("Zellentooltips"), QStringLiteral("1")), g.cellTips()));
    const bool filterBar = is(QStringLiteral("Filterbar"), false);
    g.setFilterBarVisible(filterBar);
    // The bar's colours are read only for a visible bar; gridFilterbar reads them itself when it
    // shows the bar later.
    if (filterBar) {
        g.filterBarStyle().background =
            gridColour(get(QStringLiteral("Filterbar:Hintergrund"), QStringLiteral("EEEEEE")));
        g.filterBarStyle().foreground =
            gridColour(get(QStringLiteral("Filterbar:Schriftfarbe"), QStringLiteral("000000")));
    }
    const bool alternating = is(QStringLiteral("Zeilenfarben abwechselnd"), true);
    g.setAlternatingRows(alternating);
    const QColor row1Back = gridColour(get(QStringLiteral("Zeile1:Hintergrund"), QStringLiteral("FFFFFF")));
    const QColor row1Text = gridColour(get(QStringLiteral("Zeile1:Schriftfarbe"), QStringLiteral("000000")));
    // Without alternation the first row's colours become those of the whole grid, and the settings
    // of the second row are not read at all.
    if (alternating) {
        g.row1Style().background = row1Back;
        g.row1Style().foreground = row1Text;
        g.row2Style().background =
            gridColour(get(QStringLiteral("Zeile2:Hintergrund"), QStringLiteral("F3F3EB")));
        g.row2Style().foreground =
            gridColour(get(QStringLiteral("Zeile2:Schriftfarbe"), QStringLiteral("000000")));
    } else {
        g.gridStyle().background = row1Back;
        g.gridStyle().foreground = row1Text;
    }
    const QString markedBack = get(QStringLiteral("MarkierteZeile:Hintergrund"), noInitDefault);
    // An empty setting leaves the marked row's background as the grid already had it.
    if (!IsEmptyOrNull(markedBack)) g.markedRowStyle().background = gridColour(markedBack);
    const QString markedText = get(QStringLiteral("MarkierteZeile:Schriftfarbe"), QStringLiteral("FFFFFF"));
    if (!IsEmptyOrNull(markedText)) g.markedRowStyle().foreground = gridColour(markedText);
    if (g.marksMode() == 2) {
        // Only marked rows stand out; the current row looks like a plain row.
        g.currentRowStyle().background = row1Back;
        g.currentRowStyle().foreground = row1Text;
    } else {
        // Copies what the marked style holds by now, which may be the grid's own colour where the
        // setting was empty.
        g.currentRowStyle().background = g.markedRowStyle().background;
        g.currentRowStyle().foreground = g.markedRowStyle().foreground;
    }
}

// A null grid or one without rows gives a count of 0. A single mark counts as none, so the whole
// list goes out.
GridOutputRows::GridOutputRows(const KivGridView* grid) {
    if (!grid || !grid->rows()) return;
    if (grid->marks().count() > 1) {
        for (dao::Bookmark bookmark : grid->marks().items()) {
            const int row = grid->rows()->rowOfBookmark(bookmark);
            // A mark whose row is no longer found is dropped: three marks with one gone give two
            // rows. With all of them gone the count is 0, not the whole list.
            if (row >= 0) m_marked.append(row);
        }
        // The marks need not come in the order of the rows, and the output must follow the grid.
        std::sort(m_marked.begin(), m_marked.end());
        m_all = false;
        m_count = static_cast<int>(m_marked.size());
        return;
    }
    // With m_all still true, row(i) answers i itself, so no list of row numbers is built however
    // long the grid is.
    m_count = grid->rowCount();
}

// Builds the whole list of row numbers at once; the printout and the report ask GridOutputRows row
// by row instead.
QList<int> gridOutputRows(const KivGridView* grid) {
    const GridOutputRows output(grid);
    QList<int> rows;
    rows.reserve(output.count());
    for (int i = 0; i < output.count(); ++i)
        rows.append(output.row(i));
    return rows;
}

void gridOptimize(KivGridView* grid) {
    if (!grid) return;
    // Without defined columns the view fits the model's sections itself; otherwise the grid sizes
    // each defined column.
    if (grid->columnCount() == 0) {
        grid->resizeColumnsToContents();
        return;
    }
    for (int i = 0; i < grid->columnCount(); ++i)
        grid->sizeColumnToContent(i);
}

namespace {

// The page of the list's printout in millimetres: 20 at the binding edge, 15 elsewhere.
constexpr double kMarginLeft = 20;
constexpr double kMarginTop = 15;
constexpr double kMarginRight = 15;
constexpr double kMarginBottom = 15;
// Stands on each side of a cell. Measuring adds it twice and wrapping takes it off twice; if the
// two differed, a cell measured to fit would wrap.
constexpr double kCellPadding = 1;
// The font of the rows, and the smallest it may shrink to before long cells wrap instead.
constexpr double kFontSize = 9;
constexpr double kSmallestFontSize = 7;

// An inch has 1440 twips and 25.4 millimetres, so 2880 twips are 50.8 millimetres.
double twipsToMillimetres(double twips) {
    return twips / 1440.0 * 25.4;
}

// The text in lines no wider than width: at blanks where it can, anywhere in a word longer than
// the width. Nothing of the text is left out.
QStringList wrapToWidth(const printer::PrintJob& job, const QString& text, double width) {
    // A cell measured for exactly its width must not wrap by a rounding of the measure.
    width += 0.05;
    // Each paragraph yields at least one line, so an empty cell comes back as one empty line and
    // its row keeps a height.
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (job.textWidth(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) lines.append(line);
            line.clear();
            // Cuts characters off the end until the piece fits, then goes on with the remainder. A
            // single character is taken even when it is wider than the column, so the loop ends at
            // any width.
            while (word.size() > 1 && job.textWidth(word) > width) {
                qsizetype fits = word.size() - 1;
                while (fits > 1 && job.textWidth(word.left(fits)) > width)
                    --fits;
                lines.append(word.left(fits));
                word = word.mid(fits);
            }
            // The rest of a split word opens the next line, and the following word may still join
            // it.
            line = word;
        }
        lines.append(line);
    }
    return lines;
}

// One page's rows as the list shows them, and the columns laid out for them: the widest cell of
// each column sets its width where the page has room, else the font shrinks to the smallest that
// stays readable and the widest cells wrap.
struct PageLayout {
    double fontSize = kFontSize;
    // In millimetres with the padding included, one for each output column in the same order.
    QList<double> widths;
};

// Takes the font family from the job, so the caller sets that beforehand. The job is left in the
// last measured size, plain, and the caller must set its font again before painting.
PageLayout layoutPage(printer::PrintJob& job, const QList<OutputColumn>& columns,
                      const QList<QStringList>& cells, double pageWidth) {
    PageLayout layout;
    // Per column the width of its widest cell and of its widest word, which no wrap can split.
    QList<double> whole;
    QList<double> word;
    // Fills both lists afresh for one font size; they are cleared first because the loop below
    // calls this once for each size it tries.
    const auto measure = [&](double size) {
        whole.clear();
        word.clear();
        const auto take = [&](int c, const QString& text) {
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                whole[c] = std::max(whole[c], job.textWidth(line) + 2 * kCellPadding);
                for (const QString& w : line.split(QLatin1Char(' ')))
                    word[c] = std::max(word[c], job.textWidth(w) + 2 * kCellPadding);
            }
        };
        for (int c = 0; c < columns.size(); ++c) {
            whole.append(0);
            word.append(0);
        }
        // Headings are painted bold and so are measured bold; the cells follow in plain type.
        job.setFont(job.font().family(), size, true, false);
        for (int c = 0; c < columns.size(); ++c)
            take(c, columns[c].heading);
        job.setFont(job.font().family(), size, false, false);
        for (const QStringList& row : cells)
            for (int c = 0; c < columns.size(); ++c)
                take(c, row[c]);
    };
    const auto total = [](const QList<double>& widths) {
        double sum = 0;
        for (double w : widths)
            sum += w;
        return sum;
    };
    // Tries 9, 8.5, 8, 7.5 and 7 points and stops at the first size that fits. Afterwards the
    // measures belong to layout.fontSize, whichever way the loop ended.
    for (double size = kFontSize; size >= kSmallestFontSize; size -= 0.5) {
        layout.fontSize = size;
        measure(size);
        if (total(whole) <= pageWidth) break;
    }
    const double sum = total(whole);
    // Padding gives each column some width, so the sum is zero only without columns; returning
    // here avoids the divisions below.
    if (sum <= 0) {
        layout.widths = whole;
        return layout;
    }
    if (sum <= pageWidth) {
        // Room left over goes to the columns by their widths on the screen.
        double screen = 0;
        for (const OutputColumn& c : columns)
            screen += c.widthTwips;
        layout.widths = whole;
        // With 175 millimetres of page and 100 needed, 75 are left: columns of 1000 and 3000 twips
        // get 18.75 and 56.25 of them. If no column has a width on the screen, all get equal
        // shares.
        for (int c = 0; c < columns.size(); ++c)
            layout.widths[c] +=
                (pageWidth - sum) * (screen > 0 ? columns[c].widthTwips / screen : 1.0 / columns.size());
        return layout;
    }
    // Too narrow even in the smallest font: every column keeps its widest word whole, and the
    // room beyond goes to the columns whose cells wrap, by how much more they would need.
    const double words = total(word);
    layout.widths = word;
    // Even the widest words do not fit side by side, so all columns shrink by one factor: 350
    // millimetres of words on 175 halve each width. wrapToWidth then cuts inside words.
    if (words >= pageWidth) {
        for (double& w : layout.widths)
            w *= pageWidth / words;
        return layout;
    }
    const double wanted = sum - words;
    // With a page of 175, whole widths 150 and 100 and words 50 and 50, 75 millimetres are to
    // share and 150 are wanted. The columns get 50 and 25 more, ending at 100 and 75, which fills
    // the page exactly.
    for (int c = 0; c < columns.size(); ++c)
        layout.widths[c] += (pageWidth - words) * (wanted > 0 ? (whole[c] - word[c]) / wanted : 0);
    return layout;
}

// Paints one cell's lines from the top left corner of the cell.
void paintCell(printer::PrintJob& job, double x, double y, double width, Qt::Alignment alignment,
               const QStringList& lines) {
    // y is a copy, so the caller moves its own position down by the height of the row.
    const double inner = width - 2 * kCellPadding;
    for (const QString& line : lines) {
        // Wrapping lets a line be a trace wider than the cell; the lower bound of zero keeps such
        // a line from starting left of its padding.
        const double free = std::max(0.0, inner - job.textWidth(line));
        job.setCurrentX(x + kCellPadding +
                        (alignment & Qt::AlignRight     ? free
                         : alignment & Qt::AlignHCenter ? free / 2
                                                        : 0));
        job.setCurrentY(y);
        job.draw(line);
        y += job.textHeight();
    }
}

} // namespace

// Neither starts nor ends the job, which stays with the caller, and works without onStep. All
// positions are in millimetres from the page's top left corner.
GridPrintResult gridPrintPages(printer::PrintJob& job, const KivGridView* grid, const QString& sCaption,
                               const std::function<bool(int printed, int total)>& onStep) {
    GridPrintResult result;
    if (!grid) return result;
    const QList<OutputColumn> columns = outputColumns(grid);
    const GridOutputRows rows(grid);
    result.total = rows.count();
    const QString family = grid->font().family();
    const double pageWidth = job.width() - kMarginLeft - kMarginRight;
    const double bottom = job.height() - kMarginBottom;
    job.setFont(family, kFontSize, false, false);
    const double singleLine = job.textHeight();
    // How many rows are read ahead, counted as single lines at 9 points: 267 millimetres at 4 each
    // give 66. At least one, or the loop below would never move on.
    const int rowsPerPage = std::max(1, static_cast<int>((bottom - kMarginTop) / singleLine));
    int next = 0;
    int page = 0;
    bool stopped = false;
    double below = kMarginTop; // where the last page's rows end
    // A page's rows are read when it is laid out, never more at once: the cache of the list's
    // rows stays as small as the window keeps it.
    QList<QStringList> pending;
    // Rows read but not painted stay in pending and open the next page, so the loop also runs on
    // after the last row was read.
    while ((next < rows.count() || !pending.isEmpty()) && !stopped) {
        // Only tops the list up: if 66 rows were read and 40 painted, 26 remain and 40 more are
        // read.
        while (pending.size() < rowsPerPage && next < rows.count()) {
            QStringList cells;
            for (const OutputColumn& c : columns)
                cells.append(cellText(grid, rows.row(next), c.section));
            pending.append(cells);
            ++next;
        }
        // Measured anew for the rows at hand, so widths and font size can differ from page to
        // page.
        const PageLayout layout = layoutPage(job, columns, pending, pageWidth);
        // The first pass paints on the page the job already has; a new one is begun only when
        // there are rows for it.
        if (page > 0) job.newPage();
        ++page;
        // layoutPage has changed the font, so it is set back; the caption keeps 9 points however
        // small the rows are.
        job.setFont(family, kFontSize, false, false);
        job.setCurrentX(kMarginLeft);
        job.setCurrentY(kMarginTop);
        job.draw(sCaption);
        // Leaves one empty line between the caption and the headings.
        double y = kMarginTop + 2 * job.textHeight();
        job.setFont(family, layout.fontSize, true, false);
        // The headings stand on every page, so each sheet reads on its own.
        double x = kMarginLeft;
        double headingHeight = 0;
        for (int c = 0; c < columns.size(); ++c) {
            const QStringList lines =
                wrapToWidth(job, columns[c].heading, layout.widths[c] - 2 * kCellPadding);
            paintCell(job, x, y, layout.widths[c], columns[c].alignment, lines);
            headingHeight = std::max(headingHeight, lines.size() * job.textHeight());
            x += layout.widths[c];
        }
        y += headingHeight;
        // x has passed all columns by now, so the rule ends at the right edge of the last one.
        job.line(kMarginLeft, y, x, y);
        y += kCellPadding;
        job.setFont(family, layout.fontSize, false, false);
        // Keeps one line of the row font free at the foot for the page number; the rows have to
        // end above it.
        const double footer = bottom - job.textHeight();
        int done = 0;
        for (const QStringList& cells : pending) {
            QList<QStringList> lines;
            // The height is counted in lines and set by the tallest cell; the other cells of the
            // row leave space below.
            int height = 1;
            for (int c = 0; c < columns.size(); ++c) {
                lines.append(wrapToWidth(job, cells[c], layout.widths[c] - 2 * kCellPadding));
                height = std::max(height, static_cast<int>(lines.last().size()));
            }
            // A row that does not fit goes to the next page; a page takes at least one row.
            if (done > 0 && y + height * job.textHeight() > footer) break;
            x = kMarginLeft;
            for (int c = 0; c < columns.size(); ++c) {
                paintCell(job, x, y, layout.widths[c], columns[c].alignment, lines[c]);
                x += layout.widths[c];
            }
            y += height * job.textHeight();
            ++done;
        }
        below = y;
        // At least one row was painted whenever pending held any, even one taller than the page,
        // so each pass shortens the list and the loop comes to its end.
        pending.erase(pending.begin(), pending.begin() + done);
        result.printed += done;
        job.setCurrentX(kMarginLeft);
        job.setCurrentY(footer);
        const QString number = QStringLiteral("Seite %1").arg(page);
        job.setCurrentX(kMarginLeft + pageWidth - job.textWidth(number));
        job.draw(number);
        // Asked only after the page is complete with its number, so a stop never leaves half a
        // page.
        if (onStep && !onStep(result.printed, result.total)) stopped = true;
    }
    // A stop answered after the last row changes nothing: everything is printed and no notice is
    // added.
    result.stopped = stopped && result.printed < result.total;
    if (result.stopped) {
        // Below the last row, or at the top of a page of its own when the page is full.
        job.setBold(true);
        double y = below + job.textHeight() / 2;
        // The notice needs its own line above the line of the page number; otherwise it moves to a
        // new page.
        if (y + job.textHeight() > bottom - job.textHeight()) {
            job.newPage();
            y = kMarginTop;
        }
        job.setCurrentX(kMarginLeft);
        job.setCurrentY(y);
        job.draw(printStoppedText(result.printed, result.total));
    }
    return result;
}

void gridPrint(KivGridView* grid, const QString& sCaption) {
    if (!grid || grid->rowCount() == 0) return;
    // A list wider than a portrait page goes on its side.
    double screen = 0;
    for (const OutputColumn& c : outputColumns(grid))
        screen += twipsToMillimetres(c.widthTwips);
    // An upright A4 page of 210 millimetres less margins of 20 and 15 leaves 175; a list wider on
    // the screen than that is printed lengthwise.
    std::unique_ptr<printer::PrintJob> job = startPrintJob(screen > 175 ? 2 : 1, sCaption);
    if (!job) return;
    comProgressIndicatorLayout(QString(), QStringLiteral("5"));
    comProgressIndicatorStart(QStringLiteral("Liste drucken..."), 0, true, true, mainWindow(), 100,
                              QString());
    GridPrintResult result;
    {
        // The guard's block closes before the job is ended and a message is shown, so neither
        // happens under the progress guard.
        ProgressIndicatorGuard progress;
        comProgressIndicatorSetProgressBounds(0, GridOutputRows(grid).count(), 0);
        result = gridPrintPages(*job, grid, sCaption, [](int printed, int total) {
            // The percent sign in the format multiplies by 100, so the bare fraction is passed: 50
            // of 200 rows give 0.25 and show as 25 percent.
            comProgressIndicatorSetNumber(5,
                                          dao::jetFormat(total > 0 ? static_cast<double>(printed) / total : 0,
                                                         QStringLiteral("##0.00 %")));
            comProgressIndicatorSetProgress(printed);
            return !comProgressIndicatorIsCanceled();
        });
    }
    // A stopped printout keeps the pages printed, with the word that it stops there.
    if (QString reason; !endPrintJob(*job, &reason))
        showMessage(reason, msgCritical);
    else if (result.stopped)
        showMessage(printStoppedText(result.printed, result.total), msgInformation);
}

// Holds the whole text in memory. Its write callback always answers true and no onStep is given,
// so nothing ends it early and the result needs no check.
QString gridReportHtml(const KivGridView* grid) {
    QString html;
    gridWriteReport(grid, [&html](const QString& part) {
        html += part;
        return true;
    });
    return html;
}

// The grid must not be null. With 450 rows, write is called after row 200, after row 400, and once
// more with the last 50 rows and the closing tags.
bool gridWriteReport(const KivGridView* grid, const std::function<bool(const QString& part)>& write,
                     const std::function<bool(int written, int total)>& onStep) {
    const QList<OutputColumn> columns = outputColumns(grid);
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += htmlEscaped(grid->window() ? grid->window()->windowTitle() : QString());
    html += QStringLiteral(
        "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const OutputColumn& c : columns)
        html += QStringLiteral("<th>") + htmlEscaped(c.heading) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    const GridOutputRows rows(grid);
    for (int i = 0; i < rows.count(); ++i) {
        html += QStringLiteral("<tr>");
        for (const OutputColumn& c : columns) {
            const QString align = c.alignment & Qt::AlignRight     ? QStringLiteral(" align=\"right\"")
                                  : c.alignment & Qt::AlignHCenter ? QStringLiteral(" align=\"center\"")
                                                                   : QString();
            html += QStringLiteral("<td") + align + QLatin1Char('>') +
                    htmlEscaped(cellText(grid, rows.row(i), c.section)) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
        // Handed on a step of rows at a time: the text of a list of a million rows is never held
        // whole.
        if ((i + 1) % kGridRowsPerStep == 0) {
            // The rows are handed on before onStep is told of them, so the count it gets is
            // already with the writer.
            if (!write(html)) return false;
            html.clear();
            if (onStep && !onStep(i + 1, rows.count())) return false;
        }
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    // When the rows divide evenly by the step, this part holds only the closing tags and onStep
    // hears the full count a second time. A false answer here still makes the result false.
    return write(html) && (!onStep || onStep(rows.count(), rows.count()));
}

// A grid without rows answers true although no file is written and nothing opened; false is kept
// for a stop or a failure.
bool gridReport(const KivGridView* grid, const QString& sFilename) {
    if (!grid || grid->rowCount() == 0) return true;
    // Asked before the new file is begun, while the answer still tells of an older report; it only
    // chooses the wording after a stop.
    const bool existed = QFileInfo::exists(sFilename);
    ReplacementFile file;
    bool written = file.create(sFilename);
    bool stopped = false;
    if (written) {
        comProgressIndicatorLayout(QString(), QStringLiteral("5"));
        comProgressIndicatorStart(QStringLiteral("Bericht erstellen..."), 0, true, true, mainWindow(), 100,
                                  QString());
        ProgressIndicatorGuard progress;
        comProgressIndicatorSetProgressBounds(0, GridOutputRows(grid).count(), 0);
        written = gridWriteReport(
            grid, [&file](const QString& part) { return file.write(part.toUtf8()); },
            [&stopped](int done, int total) {
                comProgressIndicatorSetNumber(
                    5, dao::jetFormat(total > 0 ? static_cast<double>(done) / total : 0,
                                      QStringLiteral("##0.00 %")));
                comProgressIndicatorSetProgress(done);
                // Kept outside the callback because gridWriteReport answers false both for a stop
                // and for a failed write.
                stopped = comProgressIndicatorIsCanceled();
                return !stopped;
            });
    }
    // Tested before the failure below, since a stop leaves written false as well and would
    // otherwise be reported as an error.
    if (stopped) {
        // The lambda refers to the local file, so it must have run before this function returns.
        comDiscardBeside([&file] { file.discard(); });
        showMessage(
            msgText(
                existed
                    ? QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '$0' bleibt, wie sie war.")
                    : QStringLiteral("Der Bericht wurde abgebrochen. Die Datei '$0' wurde nicht angelegt."),
                {sFilename}),
            msgInformation);
        return false;
    }
    // The commit is tried only when all parts were written; a failed creation, a failed write and
    // a failed commit all end here.
    if (!written || !file.commit()) {
        const QString error = file.error();
        // The part written before the failure goes as a stopped one does: beside the window.
        comDiscardBeside([&file] { file.discard(); });
        // An older report of the same name must not open as if it were this one.
        writeLog(QStringLiteral("GridReport() Fehler: ") + error);
        showMessage(error, msgCritical);
        return false;
    }
    // A notice does not make the report fail: it is logged and shown, and the file is opened all
    // the same.
    if (const QString notice = file.notice(); !notice.isEmpty()) {
        writeLog(notice);
        showMessage(notice, msgInformation);
    }
    openDocument(sFilename);
    return true;
}

// The owner becomes the Qt parent and deletes the grid along with itself; the rows are only set on
// the grid and get no parent here.
KivGridView* makeChooserGrid(QWidget* owner, RecordsetTableModel* rows, const QString& caption,
                             const QString& dataField) {
    auto* grid = new KivGridView(owner);
    grid->setObjectName(QStringLiteral("dbgListe"));
    grid->setTwipsPerPixel(gridTwipsPerPixel());
    grid->setRows(rows);
    grid->setMarksMode(0);
    grid->setMarqueeStyle(3);
    grid->verticalHeader()->hide();
    KivGridColumn column;
    column.caption = caption;
    column.dataField = dataField;
    grid->addColumn(column);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->setMinimumSize(designPixels(4800), designPixels(3600));
    return grid;
}

} // namespace kivra
