#pragma once

#include "core/card/CardImages.h"
#include "core/service/ImageKind.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace tavix {

class TDM_Data;

// The point of a card, as its requests name it.
struct CardPoint
{
    QString comune; // the comune code (EditCodice)
    QString sezione;
    QString foglio;  // as held
    QString pf;      // as held
    QString pfShown; // as shown (EditPF): "0" in front of a one-character PF
};

// What the image flows need from the windows: the card implements it with the program's
// message box, wait window and dialogs; tests with a script.
class CardImagesUi
{
public:
    virtual ~CardImagesUi() = default;
    // The program's message box: Windows flag values in, Windows result codes out.
    virtual int message(const QString &text, const QString &caption, int flags) = 0;
    virtual void processEvents() = 0;
    // The hourglass and the wait window owned by the card, until endWait.
    virtual void beginWait(const QString &text) = 0;
    virtual void endWait() = 0;
    // The reason dialog, modal; the text of its memo, or nothing when not confirmed.
    virtual std::optional<QString> askReason() = 0;
    // The image file dialog; empty when cancelled.
    virtual QString askImageFile() = 0;
};

// The memo's text as the reason of a request: each line followed by a line break.
QString ReasonText(const QString &memo);

// Sending the card's new images, and asking for an image to be replaced.
class CardImageFlows
{
public:
    using Gate = std::function<bool()>;

    // `gate` is the server access check run before each upload. The requests carry the user
    // name of the data module's session.
    CardImageFlows(CardImagesUi &ui, Gate gate, TDM_Data &data);

    // "&Associa\r\nimmagine" for a kind: the replacement request when the service has an image
    // of it; otherwise the file the user chooses becomes its pending image (the user's file,
    // never changed). Answers the picture to show at once, null when nothing changed. A file
    // that cannot be read throws tavix::Error and changes nothing.
    QImage AssociateImage(CardImages &images, ImageKind kind, const CardPoint &point,
                          const QString &imagesFolder);

    // Uploads every pending image, one request per kind. True when nothing is left pending.
    // A kind that uploaded becomes downloaded even when another fails; every failure is shown.
    bool SubmitImages(CardImages &images, const CardPoint &point, bool pregeoLayout,
                      const QString &imagesFolder);

    // The reason, a new file for the kind, converted and sent as a replacement request with the
    // session's account (its password last, as the part "pwd"). The
    // card's images are unchanged; the converted file is deleted. `cardFile` is the card's own
    // file of the kind, which the conversion must not overwrite (an image sent from this card
    // keeps its converted name).
    void RequestImageReplacement(ImageKind kind, const CardPoint &point,
                                 const QString &imagesFolder, const QString &cardFile = {});

private:
    void convertPending(CardImages &images, bool pregeoLayout, const QString &imagesFolder);

    CardImagesUi &m_ui;
    Gate m_gate;
    TDM_Data &m_data;
};

} // namespace tavix
