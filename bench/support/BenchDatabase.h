#pragma once

#include <QString>
#include <QtGlobal>
#include <random>

namespace kivra::bench {

// The number of persons a benchmark runs over: KIVRA_BENCH_PERSONS when it holds a positive
// number (`make bench` passes it through), else the benchmark's own default.
int personsToRun(int fallback);

// The machine's load average over 1, 5 and 15 minutes, printed beside every figure: the
// benchmarks run on shared machines.
QString loadAverage();

// Where a folder lies, for the benchmarks that write files: the file system, its device,
// whether it keeps a journal and whether it discards freed blocks as it frees them, from the
// mount table. A write's cost differs by each of these, so every figure says where it ran.
QString describeFileSystem(const QString& folder);

// The program's definition file, as the build writes it beside the program.
QString definitionFile();

// A main database at dbPath made as the program makes a new one (its definition file through
// its create path), opened shared as both program-wide handles. False, after a line on
// stderr, when either step failed.
bool createProgramDatabase(const QString& dbPath);

// A document of size bytes at path, as a data folder holds them: words that pack well (text) or
// bytes that do not.
void writeDocumentFile(const QString& path, qint64 size, bool text, std::mt19937& random);

} // namespace kivra::bench
