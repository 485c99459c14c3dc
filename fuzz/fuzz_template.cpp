// The report engine over any template: it is read without harm and ends (a loop of the template
// cannot run for ever without rows), and the text readers it is built on never go back.
#include "reports/comTemplateEngine.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is "template\0end text": the whole template runs, and the end text is sought in it.
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = all.split('\0');
    const QString text = QString::fromLatin1(parts.value(0));
    const QString endText = QString::fromLatin1(parts.value(1));
    if (!endText.isEmpty()) {
        qsizetype pos = 0;
        while (pos < text.size()) {
            const qsizetype before = pos;
            bool found = false;
            (void)kivra::readUntil(text, pos, endText, &found);
            if (pos <= before || pos > text.size()) std::abort();
        }
    }
    QList<kivra::TemplateVariable> variables{
        {QStringLiteral("name"), QStringLiteral("<variable>leer</variable>")},
        {QStringLiteral("filterClause"), QString()}};
    QString replaced = text;
    (void)kivra::replaceVariables(replaced, variables);

    static QTemporaryDir work;
    if (!work.isValid()) return 0;
    const QString templatePath = work.path() + QStringLiteral("/vorlage.htt");
    const QString outputPath = work.path() + QStringLiteral("/bericht.htm");
    {
        QFile file(templatePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(parts.value(0));
    }
    try {
        (void)kivra::generateReportFile(templatePath, outputPath, {}, variables, false, false);
    } catch (...) {
        // A failure the engine reports as an exception is a refusal, not harm.
    }
    return 0;
}
