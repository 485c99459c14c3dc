#pragma once

#include <QImage>
#include <QString>

namespace kivra::scan {

// Writes the image as a new TIFF file (first) or as one more page of an existing one; false
// when the file cannot be written. Pages are stored as grey or RGB, LZW-compressed.
bool writeTiffPage(const QString& path, const QImage& image, bool first);

// The first page of a TIFF file as an image (null when it cannot be read).
QImage readTiffPage(const QString& path);

// The number of pages of a TIFF file (0 when it cannot be read).
int tiffPageCount(const QString& path);

} // namespace kivra::scan
