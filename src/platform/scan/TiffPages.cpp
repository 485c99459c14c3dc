/*
 * Stores scanned pages in a TIFF file through libtiff and reads back the first page and the page
 * count. The functions share no state: each opens the file by its path and closes it before
 * returning. A multi-page file therefore grows by one directory per write, and the caller has to
 * pass first for the opening page only, because that mode truncates an existing file.
 */
#include "platform/scan/TiffPages.h"

#include <QFile>

#include <tiffio.h>

namespace kivra::scan {

bool writeTiffPage(const QString& path, const QImage& image, bool first) {
    if (image.isNull()) return false;
    const bool gray = image.isGrayscale();
    const QImage page = image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), first ? "w" : "a");
    if (!tif) return false;
    bool ok = true;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, gray ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Asked for after width, samples and bits are set, since libtiff derives the default strip
    // height from the length of a row.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (image.dotsPerMeterX() > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        // Dots per metre to dots per inch: 11811 * 0.0254 gives about 300.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.dotsPerMeterX() * 0.0254));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.dotsPerMeterY() * 0.0254));
    }
    // Row by row, because QImage pads rows to a multiple of four bytes, which must not reach the
    // file.
    for (int y = 0; y < page.height() && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(page.constScanLine(y)), static_cast<uint32_t>(y), 0) ==
             1;
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    return ok;
}

QImage readTiffPage(const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) return QImage();
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    QImage image;
    // A page beyond what a scan delivers is not read.
    if (width > 0 && height > 0 && width <= 30000 && height <= 30000) {
        QImage rgba(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
        if (TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(rgba.bits()),
                                      ORIENTATION_TOPLEFT, 0) == 1)
            image = rgba;
    }
    TIFFClose(tif);
    return image;
}

int tiffPageCount(const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) return 0;
    int pages = 0;
    // Opening has already loaded the first directory, so it is counted before the first step
    // forward.
    do {
        ++pages;
    } while (TIFFReadDirectory(tif) == 1);
    TIFFClose(tif);
    return pages;
}

} // namespace kivra::scan
