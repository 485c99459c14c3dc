#pragma once

#include <QString>

namespace kivra {

// The file-dialog filter ("description|patterns") of a kind of file, given as a pattern
// ("*.log") or as a label ("Logdateien"); both compared with exact case. An unknown "*.ext"
// gives "EXT-Dateien (*.ext)|*.ext", anything else "Alle Dateien (*.*)|*.*". Callers offering
// several kinds join the filters with "|".
QString getFileFilter(const QString& kind);

} // namespace kivra
