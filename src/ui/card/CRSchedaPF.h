#pragma once

#include "core/card/CardImages.h"
#include "core/card/CardPrintData.h"
#include "core/card/CardRow.h"
#include "core/card/ImageUpload.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;

namespace Ui {
class TSchedaPFForm;
}

namespace tavix {

class SettingsStore;
class TDM_Data;

// What the card needs from the program around it. Its requests, the print base and the list
// of printed cards are the data module's session.
struct SchedaPFContext
{
    SettingsStore &settings;
    TDM_Data &data;
    std::function<bool()> checkServerAccess;
    // The main window's lists, for the general settings dialog the technician chooser opens.
    QStringList provinces;
    QStringList comuni;
};

// "Scheda PF": one point's values and its four images, and the print of its card.
class TSchedaPFForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSchedaPFForm(SchedaPFContext context, QWidget *parent = nullptr);
    ~TSchedaPFForm() override;

    // Takes the point; `comuneName` is the name of the row's comune code.
    void SetPoint(const CardRow &row, const QString &comuneName);

    // Uploads the images the user associated and that are not on the server yet. True when
    // there is nothing left to upload; false keeps the card open and prints nothing.
    bool SubmitImages();

    // "&Associa\r\nimmagine": a new image for the selected kind, or a replacement request.
    void Associa_SBClick();

    void ShowKind(ImageKind kind);
    void ShowNoImage();
    ImageKind selectedKind() const;
    CardLayout layoutChoice() const;

    // The card's images; the folder that holds its files ends with "/".
    CardImages Images;
    QString ImagesFolder;

    // The point as held (not as shown).
    const QString &provincia() const { return m_provincia; }
    const QString &comuneName() const { return m_comuneName; }
    const QString &sezione() const { return m_sezione; }
    const QString &foglio() const { return m_foglio; }
    const QString &pf() const { return m_pf; }

public slots:
    // The title bar's close control: "Annulla", nothing uploaded.
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupControls();
    void FormShow();
    void downloadImages();
    void showArrivedPhotograph();
    void makeMemoEditable();
    QImage readImage(ImageKind kind);
    void OkBTClick();
    void StampaBTClick(PrintOutput output);
    bool checkPrintData();
    CardPrintValues printValues() const;
    void SceltaTecnico_SBClick();
    void Copyrigth_SBClick();
    // The archive's measured distances from this PF to others, in a window of their own.
    void DistanzeMisurate_BTClick();
    void addMeasuredDistancesButton();
    void deleteOwnFiles();
    CardPoint cardPoint() const;
    CardImageFlows imageFlows(CardImagesUi &ui);
    QAbstractButton *kindButton(ImageKind kind) const;

    std::unique_ptr<Ui::TSchedaPFForm> m_ui;
    SchedaPFContext m_context;
    QString m_provincia, m_comuneName, m_sezione, m_foglio, m_pf;
    bool m_shown = false;
};

} // namespace tavix
