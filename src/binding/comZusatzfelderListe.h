#pragma once

#include "shell_ui/comDialogForm.h"

class QListWidget;
class QPushButton;

namespace kivra {

// "Zusatzfelderdefinitionen kopieren...": lists the kinds that have field definitions (the kind,
// a tab, then " - " and each of the first three captions) and hands back the one chosen.
class comZusatzfelderListe : public comDialogForm {
    Q_OBJECT
public:
    explicit comZusatzfelderListe(QWidget* parent = nullptr);
    // The chosen kind; empty when the user closed the chooser without one.
    QString chosenArt() const { return m_chosen; }

    QListWidget* listZusatzArt = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdLoeschen = nullptr;

public Q_SLOTS:
    void reject() override;

private:
    void formLoad() override;
    void fillArtList();
    void choose();

    QString m_chosen;
};

} // namespace kivra
