#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>

class QWidget;

namespace kivra {

// Adapts one window at run time: scales it and its controls by the user's scale factor, keeps
// controls anchored to the right or bottom edge (or centred) while the window changes size,
// and paints the window's background gradient in the colours its kind asks for.
//
// Controls are the window's named child widgets. Those a Qt layout places follow the layout;
// those placed by geometry are scaled and anchored here. A control's anchoring comes from its
// "tag" property: the whole number before the first ";" whose bits say 1 left moves by dx,
// 2 top by dy, 4 width grows by dx, 8 height by dy, 16 to 128 the same by half the change.
// The window's "tag" property names its kind ("Farbe:1" a list, "Farbe:2" a tabbed dialog);
// its objectName is its form name. A resizable window's minimum inner size is the size of an
// invisible child named "FormSizer".
class comFormResizeController : public QObject {
    Q_OBJECT
public:
    explicit comFormResizeController(QObject* parent = nullptr);

    // Scales the window, records the minimum size from the FormSizer (when given), adapts the
    // anchored controls and paints the background.
    void loadInitialValues(QWidget* f, QWidget* l, double scaleFactor, bool bFarbe);
    // Adapts the anchored controls to the window's current inner size and repaints the
    // background; the window calls it from its resize event.
    void resizeForm(QWidget* f);

    long minimumWidth() const { return m_minWidth; }
    long minimumHeight() const { return m_minHeight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintGradient(QWidget* f, bool hasGrid, bool hasTabStrip);
    void scaleForm(QWidget* f, double factor);
    QRectF exactGeometry(QWidget* control) const;

    long m_lastWidth = 0;
    long m_lastHeight = 0;
    long m_minWidth = 0;
    long m_minHeight = 0;
    bool m_initialised = false;
    // A window without FormSizer is not resized by its own code; its gradient follows the
    // window's size through an event filter instead.
    QPointer<QWidget> m_gradientWindow;
    // Positions kept with their fractions, so halves of odd size changes do not drift.
    QHash<QWidget*, QRectF> m_exact;
};

// True when a Qt layout of the control's parent places the control.
bool isPlacedByLayout(const QWidget* control);
// The anchor bits of a tag: the whole number before the first ";", 0 when it is none.
int anchorBits(const QString& tag);

} // namespace kivra
