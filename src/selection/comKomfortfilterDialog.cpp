#include "selection/comKomfortfilterDialog.h"

#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "selection/KomfortfilterFieldEntity.h"
#include "selection/prgKomfortfilter.h"

#include <QComboBox>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace kivra {

namespace {

// The design: only the button row.
constexpr int designWidth = 2430;
constexpr int designHeight = 495;
constexpr int okLeft = 60;
constexpr int cancelLeft = 1260;
constexpr int buttonTop = 60;
constexpr int buttonWidth = 1050;
constexpr int buttonHeight = 375;
// One column of criteria: labels, then the input controls 1800 further right.
constexpr int columnWidth = 4920;
constexpr int rowHeight = 360;
constexpr int controlWidth = 3000;
constexpr int controlHeight = 315;
constexpr int personLists = 20;

// Placed in the design's twips at the form size: the window is scaled before it gets controls.
void placeTwips(QWidget* w, int left, int top, int width, int height) {
    // Edges are rounded, not sizes: a control that ends where the next begins still does.
    const int x = designPixels(left);
    const int y = designPixels(top);
    w->setGeometry(x, y, designPixels(left + width) - x, designPixels(top + height) - y);
}

} // namespace

comKomfortfilterDialog::comKomfortfilterDialog(QWidget* parent)
    : comDialogForm(parent, QStringLiteral("comKomfortfilterDialog")) {
    setWindowTitle(QStringLiteral("Filterkriterien"));
    // Scaled while still empty (its font), so every control, here and when the criteria are
    // built, is placed at the form size at once.
    setPlainBackground();
    scaleNow();
    setFixedSize(designPixels(designWidth), designPixels(designHeight));

    makeOkCancel(
        cmdOK, cmdCancel, 0, [this] { cmdOKClick(); }, 0);
    placeTwips(cmdOK, okLeft, buttonTop, buttonWidth, buttonHeight);
    placeTwips(cmdCancel, cancelLeft, buttonTop, buttonWidth, buttonHeight);

    for (int i = 0; i < personLists; ++i) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("combobox") + QString::number(i));
        combo->setEditable(false);
        combo->hide();
        m_comboBoxes << combo;
        QPushButton* clear = makeButton(QStringLiteral("cmdClear%1").arg(i).toLatin1().constData(), QString(),
                                        0, {}, Role::Plain, 0);
        clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
        clear->setToolTip(QStringLiteral("Auswahl entfernen"));
        placeTwips(clear, 0, 0, 315, 315);
        clear->hide();
        m_clearButtons << clear;
    }
}

comKomfortfilterDialog::~comKomfortfilterDialog() {
    // A dialog released without being closed still lets go of its person lists.
    queryUnload();
}

void comKomfortfilterDialog::constructor(const QString& l_statement) {
    m_statement = normaliseKomfortfilterStatement(l_statement);
    writeTrace(QStringLiteral("Komfortfilter: '") + m_statement + QStringLiteral("'"));
}

QComboBox* comKomfortfilterDialog::takeComboBox() {
    for (QComboBox* combo : m_comboBoxes) {
        if (combo->property("tag").toString() == QLatin1String("used")) continue;
        combo->setProperty("tag", QStringLiteral("used"));
        return combo;
    }
    return nullptr;
}

QPushButton* comKomfortfilterDialog::takeClearButton() {
    for (QPushButton* button : m_clearButtons) {
        if (button->property("tag").toString() == QLatin1String("used")) continue;
        button->setProperty("tag", QStringLiteral("used"));
        return button;
    }
    return nullptr;
}

QString comKomfortfilterDialog::uniqueControlName(const QString& prefix) {
    return prefix + QString::number(m_nextName++);
}

void comKomfortfilterDialog::formLoad() {
    m_canceled = true;
    QStringList markers;
    if (!findKomfortfilterMarkers(m_statement, markers)) {
        showMessage(
            QStringLiteral("Die Filterbedingung ist leider fehlerhaft! Der Filter kann so nicht verwendet "
                           "werden."),
            msgCritical);
        cmdOK->hide();
        return;
    }
    for (const QString& marker : markers) {
        auto* criterion = new KomfortfilterFieldEntity(this);
        criterion->initialize(marker);
        m_criteria << criterion;
    }

    const int count = static_cast<int>(m_criteria.size());
    const int columns = count <= 8 ? 1 : 2;
    const int rows = (count + columns - 1) / columns;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const int index = row * columns + column;
            if (index >= count) break;
            const int xLabel = 120 + column * columnWidth;
            if (!m_criteria[index]->createControlsForStatement(
                    this, xLabel, xLabel + 1800, 120 + row * rowHeight, controlWidth, controlHeight)) {
                cmdOK->hide();
                return;
            }
        }
    }

    const int innerWidth = columns * columnWidth + 120;
    const int grow = rows * controlHeight + (rows - 1) * 45 + 240;
    setFixedSize(designPixels(innerWidth), designPixels(designHeight + grow));
    const int right = (innerWidth - (cancelLeft + buttonWidth - okLeft)) / 2;
    placeTwips(cmdOK, okLeft + right, buttonTop + grow, buttonWidth, buttonHeight);
    placeTwips(cmdCancel, cancelLeft + right, buttonTop + grow, buttonWidth, buttonHeight);

    qint16 tabIndex = 0;
    for (KomfortfilterFieldEntity* criterion : m_criteria)
        criterion->setTabIndex(tabIndex);
    QList<QWidget*> order;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("TabIndex").isValid()) order << w;
    std::stable_sort(order.begin(), order.end(), [](QWidget* a, QWidget* b) {
        return a->property("TabIndex").toInt() < b->property("TabIndex").toInt();
    });
    order << cmdOK << cmdCancel;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    if (order.size() > 2) order.first()->setFocus();
}

void comKomfortfilterDialog::cmdOKClick() {
    // A date typed that did not read is said where it was typed: the filter runs with no other day.
    for (KomfortfilterFieldEntity* criterion : m_criteria)
        if (criterion->saysRefusedTyping()) return;
    m_canceled = false;
    for (KomfortfilterFieldEntity* criterion : m_criteria)
        criterion->doValidation();
    accept();
}

void comKomfortfilterDialog::done(int result) {
    queryUnload();
    comDialogForm::done(result);
}

void comKomfortfilterDialog::queryUnload() {
    if (m_unloaded) return;
    m_unloaded = true;
    // Markers are replaced in order, each search behind the text put in before, so a value that
    // holds marker characters never becomes a marker; each criterion learns first whether its
    // marker stands inside a literal of the text so far.
    QString text = m_statement;
    qsizetype from = 0;
    for (KomfortfilterFieldEntity* criterion : m_criteria) {
        const QString marker = QStringLiteral("[?") + criterion->statement + QStringLiteral("?]");
        const qsizetype at = text.indexOf(marker, from);
        if (at >= 0) criterion->setLiteralContext(sqlLiteralContextAfter(text.left(at)));
        criterion->deinitialize();
        if (at < 0) continue;
        text.replace(at, marker.size(), criterion->translatedStatement);
        from = at + criterion->translatedStatement.size();
    }
    m_translated = text;
}

QString comKomfortfilterDialog::getTranslatedStatement() const {
    if (m_canceled) return QString();
    writeTrace(QStringLiteral("Komfortfilter: '") + m_translated + QStringLiteral("'"));
    return m_translated;
}

} // namespace kivra
