#pragma once

#include <QString>

namespace kivra {

// Text operations on paths. They accept "\" and "/" alike as separators, so paths stored in
// either form work; they never touch the file system.

// The folder part without its trailing separator, when the last dot of the path follows its
// last separator (a file name); otherwise the path unchanged. "C:\a\b.txt" -> "C:\a",
// "/a/b.txt" -> "/a", "b.txt" -> "", "C:\a.b\c" -> unchanged.
QString GetFolder(const QString& path);
// The part after the last colon or separator; "" when the path holds no dot at all.
QString GetFileName(const QString& path);
// The part after the last separator; the whole text when there is none.
QString fileNameOfPath(const QString& path);
// The text before the last dot (a dot in a folder name counts too); unchanged without a dot or
// when the only dot opens the text.
QString stripExtension(const QString& path);
// A text usable as a file name: separators and the characters \ / : * ? " < > | , and control
// characters become a blank or vanish, dots followed by more than four characters vanish,
// umlauts are spelled out ("Müller" -> "Mueller").
QString MakeValidFileName(const QString& text);

} // namespace kivra
