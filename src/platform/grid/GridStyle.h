#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>
#include <optional>

namespace kivra {

// A style of the grid: only the properties it sets are applied over the style beneath it, so a
// style without a background leaves the row's own (alternating) background. Named styles are
// shared objects: whoever holds one (the layout that made it) changes what the grid paints.
struct GridStyle {
    QString name;
    std::optional<QColor> background;
    std::optional<QColor> foreground;
    std::optional<bool> bold;
    std::optional<bool> italic;

    // Takes every property other sets; the rest stays.
    void apply(const GridStyle& other) {
        if (other.background) background = other.background;
        if (other.foreground) foreground = other.foreground;
        if (other.bold) bold = other.bold;
        if (other.italic) italic = other.italic;
    }
    // Becomes other as a whole (its name kept): what other leaves unset is unset here too.
    void assign(const GridStyle& other) {
        background = other.background;
        foreground = other.foreground;
        bold = other.bold;
        italic = other.italic;
    }
    bool isEmpty() const { return !background && !foreground && !bold && !italic; }
    void applyToFont(QFont& font) const {
        if (bold) font.setBold(*bold);
        if (italic) font.setItalic(*italic);
    }
};

using GridStylePtr = std::shared_ptr<GridStyle>;

} // namespace kivra
