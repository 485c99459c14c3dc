// The small text editor's RTF: any bytes read without harm; what is read is written and reads
// back to the same text.
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTextDocument first;
    if (!kivra::rtf::readRtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &first))
        return 0;
    QTextDocument second;
    if (!kivra::rtf::readRtf(kivra::rtf::writeRtf(&first), &second)) std::abort();
    if (second.toPlainText() != first.toPlainText()) std::abort();
    return 0;
}
