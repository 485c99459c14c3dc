#include "grids/comGridActions.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comOpenDocument.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "platform/grid/RecordsetTableModel.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comColor.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

namespace kivra {

namespace {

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
    for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (grid->isColumnHidden(section)) continue;
        Qt::Alignment alignment = Qt::AlignLeft;
        if (section < grid->columnCount()) alignment = grid->column(section).alignment;
        columns.append({section, model->headerData(section, Qt::Horizontal).toString(),
                        grid->columnWidth(section) * grid->twipsPerPixel(), alignment});
    }
    return columns;
}

QString cellText(const KivGridView* grid, int row, int section) {
    return grid->model()->index(row, section).data(Qt::DisplayRole).toString();
}

QString htmlEscaped(const QString& text) {
    QString out = text.toHtmlEscaped(); // & < > "
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

// The texts of the preview's actions by their role; Qt names each action with its own
// (translated) text, so the role is found through that text.
void retitlePreview(QPrintPreviewDialog* preview) {
    struct Role {
        const char* qtText;
        const char* text;
        const char* tip;
    };
    static const Role roles[] = {
        {"Print", "Drucken...", "Dokument drucken"},
        {"Page setup", "Seite einrichten...", "Seite einrichten..."},
        {"Zoom in", "Vergrößern", "Vergrößern"},
        {"Zoom out", "Verkleinern", "Verkleinern"},
        {"Fit page", "Fenstergröße", "Fenstergröße"},
        {"Fit width", "Seitenbreite", "Seitenbreite"},
        {"First page", "erste Seite", "erste Seite"},
        {"Previous page", "vorige Seite", "vorige Seite"},
        {"Next page", "nächste Seite", "nächste Seite"},
        {"Last page", "letzte Seite", "letzte Seite"},
    };
    for (QAction* action : preview->findChildren<QAction*>()) {
        for (const Role& role : roles) {
            const QString qtText = QCoreApplication::translate("QPrintPreviewDialog", role.qtText);
            if (action->text() == qtText || action->text() == QLatin1String(role.qtText)) {
                action->setText(QString::fromUtf8(role.text));
                action->setToolTip(QString::fromUtf8(role.tip));
                action->setObjectName(QString::fromLatin1(role.qtText).remove(QLatin1Char(' ')));
                break;
            }
        }
    }
}

} // namespace

QColor gridColour(const QString& hex) {
    QString text = hex.trimmed();
    if (!text.isEmpty() && text.size() < 6) text = text.rightJustified(6, QLatin1Char('F'));
    const qint32 value = comColorFromHex(text);
    return QColor(comColorRed(value), comColorGreen(value), comColorBlue(value));
}

int gridNumberOr(const QString& text, int previous) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : previous;
}

void applyGridLook(KivGridView& g, const GridSettingReader& get, const GridFlagReader& is,
                   bool multiSelectDefault) {
    // The grid is read-only; Enter and Tab keep their plain meaning.
    g.setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.setMarqueeStyle(
        gridNumberOr(get(QStringLiteral("MarqueeStyle"), QStringLiteral("3")), g.marqueeStyle()));
    QString dead = get(QStringLiteral("Hintergrundfarbe"), noInitDefault);
    if (IsEmptyOrNull(dead))
        dead = GetSetting(QCoreApplication::applicationName(), QStringLiteral("Farbverlauf"),
                          QStringLiteral("Dialoge:Farbe1"), QStringLiteral("ECE9D8"));
    g.setDeadAreaColor(gridColour(dead));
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
    if (!IsEmptyOrNull(markedBack)) g.markedRowStyle().background = gridColour(markedBack);
    const QString markedText = get(QStringLiteral("MarkierteZeile:Schriftfarbe"), QStringLiteral("FFFFFF"));
    if (!IsEmptyOrNull(markedText)) g.markedRowStyle().foreground = gridColour(markedText);
    if (g.marksMode() == 2) {
        // Only marked rows stand out; the current row looks like a plain row.
        g.currentRowStyle().background = row1Back;
        g.currentRowStyle().foreground = row1Text;
    } else {
        g.currentRowStyle().background = g.markedRowStyle().background;
        g.currentRowStyle().foreground = g.markedRowStyle().foreground;
    }
}

QList<int> gridOutputRows(const KivGridView* grid) {
    QList<int> rows;
    if (!grid || !grid->rows()) return rows;
    if (grid->marks().count() > 1) {
        for (dao::Bookmark bookmark : grid->marks().items()) {
            const int row = grid->rows()->rowOfBookmark(bookmark);
            if (row >= 0) rows.append(row);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    const int count = grid->rowCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append(row);
    return rows;
}

void gridOptimize(KivGridView* grid) {
    if (!grid) return;
    if (grid->columnCount() == 0) {
        grid->resizeColumnsToContents();
        return;
    }
    for (int i = 0; i < grid->columnCount(); ++i)
        grid->sizeColumnToContent(i);
}

void gridSetupPrinter(QPrinter* printer) {
    printer->setPageSize(QPageSize(QPageSize::A4));
    // Twips are twentieths of a point.
    printer->setPageMargins(QMarginsF(1134 / 20.0, 850 / 20.0, 850 / 20.0, 850 / 20.0), QPageLayout::Point);
}

void gridPaintPages(QPrinter* printer, const KivGridView* grid, const QString& sCaption) {
    if (!printer || !grid) return;
    const QList<OutputColumn> columns = outputColumns(grid);
    const QList<int> rows = gridOutputRows(grid);
    QPainter painter;
    if (!painter.begin(printer)) return;
    QFont font = grid->font();
    font.setPointSizeF(9);
    painter.setFont(font);
    const QRect page = painter.viewport();
    const double dotsPerTwip = printer->resolution() / 1440.0;
    const QFontMetrics metrics(painter.font(), printer);
    const int line = metrics.height() + metrics.height() / 3;

    // The columns keep their widths on paper; a list wider than the page is narrowed to fit.
    double total = 0;
    for (const OutputColumn& c : columns)
        total += c.widthTwips * dotsPerTwip;
    const double scale = total > page.width() && total > 0 ? page.width() / total : 1.0;
    QList<int> widths;
    for (const OutputColumn& c : columns)
        widths.append(qMax(1, static_cast<int>(c.widthTwips * dotsPerTwip * scale)));

    const int headerHeight = line * 2;
    const int footerHeight = line * 2;
    const int perPage = qMax(1, (page.height() - headerHeight - footerHeight - line) / line);
    const int pages = qMax(1, static_cast<int>((rows.size() + perPage - 1) / perPage));

    for (int p = 0; p < pages; ++p) {
        if (p > 0) printer->newPage();
        painter.drawText(QRect(0, 0, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, sCaption);
        int y = headerHeight;
        // The headings stand on every page, so each sheet reads on its own.
        QFont bold = font;
        bold.setBold(true);
        painter.setFont(bold);
        int x = 0;
        for (int c = 0; c < columns.size(); ++c) {
            painter.drawText(QRect(x + line / 4, y, widths[c] - line / 2, line),
                             columns[c].alignment | Qt::AlignVCenter, columns[c].heading);
            x += widths[c];
        }
        painter.drawLine(0, y + line, x, y + line);
        painter.setFont(font);
        y += line;
        const int first = p * perPage;
        const int last = qMin(static_cast<int>(rows.size()), first + perPage);
        for (int r = first; r < last; ++r) {
            x = 0;
            for (int c = 0; c < columns.size(); ++c) {
                const QRect cell(x + line / 4, y, widths[c] - line / 2, line);
                painter.drawText(cell, columns[c].alignment | Qt::AlignVCenter,
                                 metrics.elidedText(cellText(grid, rows[r], columns[c].section),
                                                    Qt::ElideRight, cell.width()));
                x += widths[c];
            }
            y += line;
        }
        painter.drawText(QRect(0, page.height() - line, page.width(), line),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Seite %1 von %2").arg(p + 1).arg(pages));
    }
    painter.end();
}

void gridPrint(KivGridView* grid, const QString& sCaption) {
    if (!grid || grid->rowCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    gridSetupPrinter(&printer);
    QPrintPreviewDialog preview(&printer, grid->window());
    preview.setObjectName(QStringLiteral("GridPrintPreview"));
    preview.setWindowTitle(QStringLiteral("Druckvorschau '") + sCaption + QLatin1Char('\''));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                     [grid, sCaption](QPrinter* p) { gridPaintPages(p, grid, sCaption); });
    retitlePreview(&preview);
    execModal(&preview);
}

QString gridReportHtml(const KivGridView* grid) {
    const QList<OutputColumn> columns = outputColumns(grid);
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += htmlEscaped(grid->window() ? grid->window()->windowTitle() : QString());
    html += QStringLiteral(
        "</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<tr>");
    for (const OutputColumn& c : columns)
        html += QStringLiteral("<th>") + htmlEscaped(c.heading) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n");
    for (int row : gridOutputRows(grid)) {
        html += QStringLiteral("<tr>");
        for (const OutputColumn& c : columns) {
            const QString align = c.alignment & Qt::AlignRight     ? QStringLiteral(" align=\"right\"")
                                  : c.alignment & Qt::AlignHCenter ? QStringLiteral(" align=\"center\"")
                                                                   : QString();
            html += QStringLiteral("<td") + align + QLatin1Char('>') +
                    htmlEscaped(cellText(grid, row, c.section)) + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html;
}

bool gridReport(const KivGridView* grid, const QString& sFilename) {
    if (!grid || grid->rowCount() == 0) return true;
    QString error, notice;
    if (!writeWholeFile(sFilename, gridReportHtml(grid).toUtf8(), &error, WriteTarget::UserChosen, &notice)) {
        // An older report of the same name must not open as if it were this one.
        writeLog(QStringLiteral("GridReport() Fehler: ") + error);
        showMessage(error, msgCritical);
        return false;
    }
    if (!notice.isEmpty()) {
        writeLog(notice);
        showMessage(notice, msgInformation);
    }
    openDocument(sFilename);
    return true;
}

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
