#include "grids/comTDBGridLayoutUB.h"

#include "common/comConvert.h"
#include "common/comForms.h"
#include "common/comRegistry.h"
#include "shell/comColor.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPalette>
#include <QTableView>

namespace kivra {

namespace {

QString app() {
    return QCoreApplication::applicationName();
}

QString widthKey(const QString& keyprefix, int column) {
    return keyprefix + QStringLiteral("Column") + QString::number(column);
}

int columnCount(const QTableView* grid) {
    return grid->horizontalHeader() ? grid->horizontalHeader()->count() : 0;
}

} // namespace

void comTDBGridLayoutUB::Init(QTableView* l_tdbg, const QString& rkey) {
    m_grid = l_tdbg;
    m_rkey = rkey;
    if (!m_grid) return;
    QString colour = GetSetting(app(), m_rkey, QStringLiteral("Hintergrundfarbe"));
    if (colour.trimmed().isEmpty())
        colour = GetSetting(app(), QStringLiteral("Farbverlauf"), QStringLiteral("Dialoge:Farbe1"),
                            QStringLiteral("ECE9D8"));
    const qint32 value = comColorFromHex(colour);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, QColor(comColorRed(value), comColorGreen(value), comColorBlue(value)));
    m_grid->setPalette(palette);
}

void comTDBGridLayoutUB::loadColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    const QString separator = GetSystemDecimalSep();
    for (int column = 0; column < columnCount(m_grid); ++column) {
        const QString current = QString::number(twipsFromPixels(m_grid->columnWidth(column)));
        QString value = GetSetting(app(), m_rkey, widthKey(keyprefix, column), current);
        if (separator != QLatin1String("."))
            value.replace(QLatin1Char('.'), separator);
        else
            value.replace(QLatin1Char(','), QLatin1Char('.'));
        m_grid->setColumnWidth(column, pixelsFromTwips(CDblErrorless(value)));
    }
}

void comTDBGridLayoutUB::saveColumnSize(const QString& keyprefix) {
    if (!m_grid) return;
    for (int column = 0; column < columnCount(m_grid); ++column)
        SaveSetting(app(), m_rkey, widthKey(keyprefix, column),
                    QString::number(twipsFromPixels(m_grid->columnWidth(column))));
}

} // namespace kivra

namespace kivra {

KivGridView* comTDBGridLayoutUB::kivGrid() const {
    return nullptr;
}
QString comTDBGridLayoutUB::GridGetSetting(const QString&, const QString& sData) {
    return sData;
}
void comTDBGridLayoutUB::GridSaveSetting(const QString&, const QString&) {}
void comTDBGridLayoutUB::GridDeleteSetting(const QString&) {}
bool comTDBGridLayoutUB::GridIsSetting(const QString&, bool bStatus) {
    return bStatus;
}
void comTDBGridLayoutUB::GridSetSetting(const QString&, bool) {}
void comTDBGridLayoutUB::Filterbar() {}
void comTDBGridLayoutUB::SetColor() {}
void comTDBGridLayoutUB::Optimize() {}
void comTDBGridLayoutUB::GridPrint(const QString&) {}
void comTDBGridLayoutUB::GridReport(const QString&) {}

} // namespace kivra
