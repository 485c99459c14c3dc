#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace kivra {

// A text log kept open for appending: one line per entry with optional date, time and
// current-folder prefixes, counting the lines and bytes of the whole file. Lines are UTF-8
// (only we and the user's editor read them); the file is readable by its owner only, since
// it carries every message text and answer.
class comLogFile : public QObject {
    Q_OBJECT
public:
    explicit comLogFile(QObject* parent = nullptr);
    ~comLogFile() override;

    void setFilename(const QString& fname);
    // The log starts empty at path, unless another running program writes there: then at the
    // first free name with "-2" … "-99" before ".log", else in the user's own folder; "" if none.
    QString startFresh(const QString& path);
    QString filename() const { return m_filename; }
    void setSeparator(const QString& s) { m_separator = s; }
    bool LogAccess() const { return m_fd >= 0; }
    qint32 Entries() const { return m_entries; }
    qint32 Size() const { return m_size; }
    qint32 AlertEntries() const { return m_alertEntries; }
    void setAlertEntries(qint32 n) { m_alertEntries = n; }
    qint32 AlertSize() const { return m_alertSize; }
    void setAlertSize(qint32 n) { m_alertSize = n; }
    void setAddDate(bool b) { m_addDate = b; }
    void setAddTime(bool b) { m_addTime = b; }
    void setAddDir(bool b) { m_addDir = b; }
    void setRemoveCRLF(bool b) { m_removeCRLF = b; }

    void WriteEntry(const QString& e);
    // The entries of lines, each as WriteEntry writes it, in one write: a run logging
    // thousands of lines a second gives the file one call and the message loop one turn.
    void WriteEntries(const QStringList& lines);
    void EmptyLine(int nAnzahl);
    void EmptyLog();
    void EditLog();
    void CloseLog();
    void FlushLog();

Q_SIGNALS:
    void EntriesAlert(qint32 ActualCount);
    void SizeAlert(qint32 ActualSize);

private:
    void reset();
    bool OpenLog(const QString& context);
    void countLogFile();
    bool writeBytes(const QByteArray& bytes);
    bool lockName(const QString& name);
    void unlock();

    QString m_filename;
    int m_fd = -1;
    // A lock on the file while this log owns it, kept while the log is closed and reopened (the
    // desktop shows it, a flush), so that no other start takes the file meanwhile.
    int m_lockFd = -1;
    QString m_lockedName;
    QString m_separator = QStringLiteral(" ");
    qint32 m_entries = 0;
    qint32 m_size = 0;
    qint32 m_alertEntries = 0;
    qint32 m_alertSize = 0;
    bool m_addDate = true;
    bool m_addTime = true;
    bool m_addDir = false;
    bool m_removeCRLF = true;
};

// True when another log holds the file, in this program or in another one that runs.
bool logFileInUse(const QString& path);

// The program-wide logs; null while not created. The start routine owns them.
extern comLogFile* generalLog;
extern comLogFile* traceLog;
// Debug mode now, and whether the program was started in it.
extern bool debugMode;
extern bool debugAtStart;

// To the trace log, then the general log; nothing at all while the general log is missing.
void writeLog(const QString& text);
// Each of lines as writeLog writes it, in one write.
void writeLogLines(const QStringList& lines);
// Only in debug mode while the trace log exists.
void writeTrace(const QString& text);

// "RemoveCRLF": CR LF pairs to blanks, then one left-to-right pass of double blanks to one.
QString removeLineBreaksForLog(const QString& e);

} // namespace kivra
