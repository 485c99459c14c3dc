#include "shell_ui/comFormResizeController.h"

#include "common/comForms.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "shell_ui/comColor.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QWidget>
#include <cmath>

namespace kivra {

namespace {

const QString kApp = QStringLiteral("Kivra");

// A control is a named child widget of the window; the unnamed and "qt_" children are the
// inner parts of Qt's own composite widgets, which place themselves.
bool isControl(const QWidget* w) {
    const QString name = w->objectName();
    return !w->isWindow() && !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Every widget below the window, not descending into other windows (popups, child dialogs).
void collectWidgets(const QWidget* root, QList<QWidget*>& out) {
    for (QObject* child : root->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow()) continue;
        out.append(w);
        collectWidgets(w, out);
    }
}

bool layoutHolds(const QLayout* layout, const QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (item->widget() == w) return true;
        if (item->layout() && layoutHolds(item->layout(), w)) return true;
    }
    return false;
}

QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return font;
}

// Edges are rounded, not sizes: controls that touched or lay inside one another still do.
QRect roundedRect(const QRectF& r) {
    const int left = qRound(r.left());
    const int top = qRound(r.top());
    return QRect(left, top, qRound(r.left() + r.width()) - left, qRound(r.top() + r.height()) - top);
}

} // namespace

bool isPlacedByLayout(const QWidget* control) {
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent || !parent->layout()) return false;
    return layoutHolds(parent->layout(), control);
}

int anchorBits(const QString& tag) {
    const QString head = tag.section(QLatin1Char(';'), 0, 0).trimmed();
    bool ok = false;
    const int bits = head.toInt(&ok);
    return ok ? bits : 0;
}

comFormResizeController::comFormResizeController(QObject* parent) : QObject(parent) {}

QRectF comFormResizeController::exactGeometry(QWidget* control) const {
    const auto it = m_exact.constFind(control);
    // A control that someone else has moved since starts afresh from where it is now.
    if (it != m_exact.constEnd() && roundedRect(*it) == control->geometry()) return *it;
    return QRectF(control->geometry());
}

void comFormResizeController::scaleForm(QWidget* f, double factor) {
    if (factor <= 0 || factor == 1.0) return;

    // A window nobody sized takes its layout's size when shown, not the 640x480 Qt gives it
    // until then: that size is what grows.
    QSize base = f->size();
    if (f->isWindow() && f->layout() && !f->testAttribute(Qt::WA_Resized)) {
        f->layout()->activate();
        base = f->sizeHint().expandedTo(f->minimumSizeHint());
    }
    // A window placed before its scaling keeps its centre, the place it was given.
    const QPoint centre = f->geometry().center();
    QSize size(qRound(base.width() * factor), qRound(base.height() * factor));
    // A window of its own grows no larger than its screen's free area.
    if (f->isWindow() && f->screen())
        size = size.boundedTo(f->screen()->availableGeometry().size()).expandedTo(f->minimumSize() * factor);
    if (f->minimumSize() == f->maximumSize()) {
        f->setFixedSize(size);
    } else {
        const QSize minimum = f->minimumSize();
        if (!minimum.isNull())
            f->setMinimumSize(qRound(minimum.width() * factor), qRound(minimum.height() * factor));
        f->resize(size);
    }
    // A window the platform places (centred on its owner or the screen) keeps being placed so.
    if (f->isWindow() && f->testAttribute(Qt::WA_Moved)) {
        f->move(centre - QRect(QPoint(), size).center());
        keepFormInsideArea(f);
    }

    QList<QWidget*> all;
    collectWidgets(f, all);
    QList<QWidget*> controls;
    for (QWidget* w : all)
        if (isControl(w)) controls.append(w);

    // Controls with a font of their own keep it, scaled; the others inherit the window's.
    QList<QPair<QWidget*, QFont>> ownFonts;
    for (QWidget* w : controls)
        if (w->testAttribute(Qt::WA_SetFont)) ownFonts.append({w, w->font()});
    f->setFont(scaledFont(f->font(), factor));
    for (const auto& [w, font] : ownFonts)
        w->setFont(scaledFont(font, factor));

    // Edges are rounded where they lie in the window, not in each parent: a control that reached
    // its parent's edge still does, however the two places round.
    QHash<const QWidget*, QPointF> exactOrigin;
    QHash<const QWidget*, QPoint> roundedOrigin;
    for (QWidget* w : controls) {
        if (isPlacedByLayout(w)) continue;
        const QRectF r = QRectF(w->geometry());
        const QRectF scaled(r.x() * factor, r.y() * factor, r.width() * factor, r.height() * factor);
        const QPointF base = exactOrigin.value(w->parentWidget());
        const QPoint roundedBase = roundedOrigin.value(w->parentWidget());
        const QRect inWindow = roundedRect(scaled.translated(base));
        w->setGeometry(inWindow.translated(-roundedBase));
        m_exact.insert(w, scaled);
        exactOrigin.insert(w, base + scaled.topLeft());
        roundedOrigin.insert(w, inWindow.topLeft());
    }
}

void comFormResizeController::loadInitialValues(QWidget* f, QWidget* l, double scaleFactor, bool bFarbe) {
    if (!f) return;
    scaleForm(f, scaleFactor);
    if (l) {
        m_minWidth = m_lastWidth = l->x() + l->width();
        m_minHeight = m_lastHeight = l->y() + l->height();
    }
    m_initialised = true;
    if (l) {
        resizeForm(f);
    } else if (bFarbe) {
        paintGradient(f, false, false);
        // Qt windows take their final size from their layout when shown; the gradient follows.
        m_gradientWindow = f;
        f->installEventFilter(this);
    }
}

void comFormResizeController::resizeForm(QWidget* f) {
    if (!m_initialised || !f) return;
    const long w = qMax<long>(f->width(), m_minWidth);
    const long h = qMax<long>(f->height(), m_minHeight);
    const double dx = w - m_lastWidth;
    const double dy = h - m_lastHeight;

    bool hasGrid = false;
    bool hasTabStrip = false;
    QList<QWidget*> all;
    collectWidgets(f, all);
    for (QWidget* c : all) {
        if (qobject_cast<QTabBar*>(c)) hasTabStrip = true;
        if (!isControl(c)) continue;
        if (qobject_cast<QTableView*>(c)) hasGrid = true;
        const int bits = anchorBits(c->property("tag").toString());
        if (bits == 0 || (dx == 0 && dy == 0) || isPlacedByLayout(c)) continue;
        QRectF r = exactGeometry(c);
        double left = r.x(), top = r.y(), width = r.width(), height = r.height();
        // A size below zero is one the control refuses; that change alone is skipped.
        auto grow = [](double& value, double by) {
            if (value + by >= 0) value += by;
        };
        if (bits & 1) left += dx;
        if (bits & 2) top += dy;
        if (bits & 4) grow(width, dx);
        if (bits & 8) grow(height, dy);
        if (bits & 16) left += dx / 2;
        if (bits & 32) top += dy / 2;
        if (bits & 64) grow(width, dx / 2);
        if (bits & 128) grow(height, dy / 2);
        r = QRectF(left, top, width, height);
        c->setGeometry(roundedRect(r));
        m_exact.insert(c, r);
    }
    m_lastWidth = w;
    m_lastHeight = h;
    paintGradient(f, hasGrid, hasTabStrip);
}

void comFormResizeController::paintGradient(QWidget* f, bool hasGrid, bool hasTabStrip) {
    if (!getPropertyBool(QStringLiteral("Farbverlauf"), true)) return;
    const QString tag = f->property("tag").toString();
    QString key1, key2, default1, default2 = QStringLiteral("E3DCC3");
    if (tag.contains(QLatin1String("Farbe:2")) || hasTabStrip) {
        key1 = QStringLiteral("Reiterdialoge:Farbe1");
        key2 = QStringLiteral("Reiterdialoge:Farbe2");
        default1 = QStringLiteral("F9F9F3");
    } else if (tag.contains(QLatin1String("Farbe:1")) || hasGrid) {
        key1 = QStringLiteral("Listen:Farbe1");
        key2 = QStringLiteral("Listen:Farbe2");
        default1 = QStringLiteral("F9F9F3");
    } else {
        key1 = QStringLiteral("Dialoge:Farbe1");
        key2 = QStringLiteral("Dialoge:Farbe2");
        default1 = QStringLiteral("F3F3EB");
    }
    const QString section = QStringLiteral("Farbverlauf");
    QString colour1 = GetSetting(kApp, section, key1, default1);
    QString colour2 = GetSetting(kApp, section, key2, default2);
    // A window may override its group's colours under its own form name.
    const QString formName = f->objectName();
    if (!formName.isEmpty()) {
        colour1 = GetSetting(kApp, section, formName + QStringLiteral(":Farbe1"), colour1);
        colour2 = GetSetting(kApp, section, formName + QStringLiteral(":Farbe2"), colour2);
    }
    MakeGradient(f, comColorFromHex(colour1), comColorFromHex(colour2), 1);
}

bool comFormResizeController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_gradientWindow.data())
        paintGradient(m_gradientWindow, false, false);
    return QObject::eventFilter(watched, event);
}

} // namespace kivra
