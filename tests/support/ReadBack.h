#pragma once

// A file's rows as another program reads them (tests/support/read_back.py), for the suites that
// check what an export or a report wrote.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

namespace kivra::test {

// A file's rows as another program reads them (tests/support/read_back.py): the first row the
// header, then one row per record; a dBase file's second row holds its field types.
struct ReadBack {
    QList<QStringList> rows;
    bool bom = false;
    QString error;
};

inline ReadBack readBack(const QString& format, const QString& path) {
    QProcess p;
    // Debian's python, with the readers scripts/setup installs (dbfread for dBase).
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(KIVRA_SOURCE_DIR "/tests/support/read_back.py"), format, path});
    ReadBack out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        out.error = QString::fromUtf8(p.readAllStandardError());
        return out;
    }
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    out.bom = doc.value(QStringLiteral("bom")).toBool();
    for (const QJsonValue& row : doc.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << (cell.isNull() ? QString() : cell.toString());
        out.rows << cells;
    }
    return out;
}

} // namespace kivra::test
