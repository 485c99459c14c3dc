#pragma once

#include <QString>

namespace kivra {

// The layout object of a main list grid. It owns the list's settings section: single keys are
// read and written through the Grid*Setting members (a text key read for the first time gets
// its default written, unless the default is "_NOINIT_"), and a list without column definitions
// is seeded from the delivered layouts in "Listen.def". Before the section is set the members
// work on the empty section.
class comTDBGridLayout {
public:
    // The section the settings members work on, and the key prefix of the column definitions.
    QString section() const { return m_rkey; }
    void setSection(const QString& rkey) { m_rkey = rkey; }

    // The value of the key; a missing or blank one gets sData written and returned, unless sData
    // is exactly "_NOINIT_" (then "" is returned and nothing written).
    QString GridGetSetting(const QString& sName, const QString& sData);
    void GridSaveSetting(const QString& sName, const QString& sData);
    void GridDeleteSetting(const QString& sName);
    // With bStatus true: true unless the value is exactly "Nein"; with false: true only for
    // exactly "Ja". Nothing is written.
    bool GridIsSetting(const QString& sName, bool bStatus);
    // "Ja" or "Nein".
    void GridSetSetting(const QString& sName, bool bStatus);

    // Copies the lines of the list's section of "Listen.def" (in the start folder), and of the
    // section named sCopy, into the list's section. True when a matching header was met.
    bool loadListDefaults(const QString& sCopy);

private:
    QString m_rkey;
};

} // namespace kivra
