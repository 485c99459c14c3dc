// The parts the list printer and the grid printer share: page header, rows, column layouts and
// the printed form of field values.

#include "printing/comTDBGridPrinter.h"

#include "common/comConvert.h"
#include "platform/dao/Field.h"
#include "platform/dao/JetFunctions.h"
#include "platform/printer/PrintJob.h"
#include "platform/variant/VariantFormat.h"
#include "printing/comPrinterOptionen.h"

#include <QStringList>

#include <algorithm>

namespace kivra {

namespace {

// The number a text starts with, blanks before it skipped; 0 when it starts with none. Read by
// hand: every cell of every row asks for its column's width.
double leadingNumber(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) ++i;
    qsizetype digits = 0;
    auto isDigit = [&](qsizetype k) {
        return k < n && text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9');
    };
    while (isDigit(i)) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (isDigit(i)) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return 0;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype k = i + 1;
        if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-'))) ++k;
        if (isDigit(k)) {
            while (isDigit(k))
                ++k;
            i = k;
        }
    }
    bool ok = false;
    const double value = QStringView(text).mid(start, i - start).toDouble(&ok);
    return ok ? value : 0;
}

bool isSign(QChar c) {
    return c == QLatin1Char('>') || c == QLatin1Char('^');
}

QString cellSign(const QString& cell) {
    return !cell.isEmpty() && isSign(cell.at(0)) ? cell.left(1) : QString();
}

int whole(double value) {
    return static_cast<int>(roundHalfEven(value, 0));
}

int widthOfPercentage(int printableWidth, double percentage) {
    return whole(printableWidth / 100.0 * percentage + 0.5);
}

double cellNumber(const QString& cell) {
    return layoutCellNumber(cell);
}

} // namespace

double layoutCellNumber(const QString& cell) {
    if (!cell.isEmpty() && isSign(cell.at(0))) return leadingNumber(cell.mid(1));
    return leadingNumber(cell);
}

void printPageHeader(printer::PrintJob& job, int x, int y, const PrintSettings& settings,
                     const QString& title, const QString& layout, const QString& headings) {
    job.setCurrentX(x);
    job.setCurrentY(y);
    const QString font = settings.fontName;
    job.setFont(font, settings.fontSizeTitle, settings.boldTitle, settings.underlineTitle);
    job.print(title);
    job.print(QString());
    job.setFont(font, settings.fontSizeHeading, settings.boldHeading, settings.underlineHeading);
    printRow(job, x, layout, headings);
    job.setFont(font, settings.fontSizeData, settings.boldData, settings.underlineData);
    job.setCurrentY(job.currentY() + settings.spacing);
}

void printRow(printer::PrintJob& job, int x, const QString& layout, const QString& cells) {
    printRow(job, x, layout, cells.split(QLatin1Char('|')));
}

void printRow(printer::PrintJob& job, int x, const QString& layout, const QStringList& texts) {
    const QStringList layoutCells = layout.split(QLatin1Char('|'));
    double left = x;
    for (int i = 0; i < layoutCells.size(); ++i) {
        job.setCurrentX(left);
        job.draw(fitToColumn(job, i < texts.size() ? texts.at(i) : QString(), layoutCells.at(i)));
        left = whole(left + cellNumber(layoutCells.at(i)));
    }
    job.print(QString());
}

QString fitToColumn(const printer::PrintJob& job, const QString& text, const QString& layoutCell) {
    const QString sign = cellSign(layoutCell);
    const bool right = sign == QLatin1String(">");
    const bool centred = sign == QLatin1String("^");
    int w = whole(cellNumber(layoutCell));
    QString t = text;
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    const double blank = job.blankWidth();
    if (right) w -= whole(blank);
    double width = job.textWidth(t);
    while (!t.isEmpty() && width > w) {
        t.chop(1);
        width = job.textWidth(t);
    }
    // Padding stops at as many characters as blanks fit into the width, so a font whose blank
    // measures nothing cannot pad for ever. (Counting the millimetres themselves as characters
    // stopped a small font's blanks well short of the right edge.)
    const double most = blank > 0.05 ? w / blank : w;
    if (centred)
        while (width < w && t.size() <= most) {
            t = QLatin1Char(' ') + t + QLatin1Char(' ');
            width = job.textWidth(t);
        }
    if (right) {
        // The blanks a text lacks are counted first and checked after, so a cell is measured
        // about twice rather than once per blank.
        if (blank > 0.05 && width < w) {
            const qsizetype missing = static_cast<qsizetype>((w - width) / blank);
            const qsizetype room = static_cast<qsizetype>(most) + 1 - t.size();
            if (missing > 1 && room > 0) {
                t.prepend(QString(std::min(missing - 1, room), QLatin1Char(' ')));
                width = job.textWidth(t);
            }
        }
        while (width < w && t.size() <= most) {
            t.prepend(QLatin1Char(' '));
            width = job.textWidth(t);
        }
        t.append(QLatin1Char(' '));
    }
    return t;
}

QString listLayout(const QString& sizes, int printableWidth) {
    const QStringList entries = sizes.split(QLatin1Char('|'));
    double sum = 0;
    for (const QString& e : entries)
        sum = whole(sum + cellNumber(e));
    if (sum == 0) return QString();
    QStringList cells;
    for (const QString& e : entries) {
        const int percentage = whole(cellNumber(e) / sum * 100 + 0.5);
        cells.append(cellSign(e) + QString::number(widthOfPercentage(printableWidth, percentage)));
    }
    return cells.join(QLatin1Char('|'));
}

QString detailListLayout(const QString& sizes, int printableWidth) {
    QStringList cells;
    for (const QString& e : sizes.split(QLatin1Char('|')))
        cells.append(cellSign(e) + QString::number(widthOfPercentage(printableWidth, whole(cellNumber(e)))));
    return cells.join(QLatin1Char('|'));
}

QString fieldToText(const dao::Field& field) {
    const Variant v = field.Value();
    const bool none = v.isNull() || v.isEmpty();
    // A yes/no field prints its word, no also for a field without a value.
    if (field.Type() == dao::dbBoolean)
        return !none && v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    // Nothing stored prints as nothing: a number without a value is not a 0.
    if (none) return QString();
    switch (field.Type()) {
    case dao::dbDouble:
    case 19: // Numeric
    case dao::dbCurrency:
        return shownText(Variant(v.toDouble()), QStringLiteral("#,##0.00"));
    case dao::dbInteger:
    case dao::dbLong:
        return shownText(Variant(v.toDouble()), QStringLiteral("0"));
    case dao::dbDate:
        return shownDate(v);
    default:
        return v.toString();
    }
}

double fieldToNumber(const dao::Field& field) {
    const Variant v = field.Value();
    if (v.isNull() || v.isEmpty()) return 0;
    switch (field.Type()) {
    case dao::dbDouble:
    case 19:
    case dao::dbInteger:
    case dao::dbLong:
    case dao::dbCurrency:
        return v.toDouble();
    case dao::dbBoolean:
        return v.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

double parseNumber(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return leadingNumber(t);
}

} // namespace kivra
