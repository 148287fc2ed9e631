/*
 * Runs the card's image flows through CardImagesUi: associating a file, uploading pending images
 * and asking for a replacement. Each kind's CardImage holds a pending file to send, the downloaded
 * file already on the service, and ownedByCard, which marks a pending file the card converted
 * itself. AssociateImage sets the user's file as pending. SubmitImages converts pending files into
 * the images folder, uploads them one kind per request and moves each success to downloaded.
 * RequestImageReplacement converts into a file of its own, posts it as a form, then deletes it.
 */
#include "core/card/ImageUpload.h"

#include "core/card/ImageNormalize.h"
#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/MultipartForm.h"
#include "core/service/ServiceConstants.h"

#include <QFile>
#include <QStringList>

namespace tavix {

namespace {

// Windows values: 6 is the Yes result, 52 is the Yes/No buttons (4) with the warning icon (48),
// and 16 and 64 are OK with the error or information icon.
constexpr int kYes = 6;
constexpr int kYesNoWarning = 52;
constexpr int kOkError = 16;
constexpr int kOkInformation = 64;

const QString kAvviso = QStringLiteral("AVVISO");

QString kindName(ImageKind kind)
{
    switch (kind) {
    case ImageKind::DetailMonograph: return QStringLiteral("Particolari");
    case ImageKind::Photograph: return QStringLiteral("Fotografia");
    case ImageKind::MapExtract: return QStringLiteral("Estratto di mappa");
    case ImageKind::AuxiliaryInfo: return QStringLiteral("Informazione ausiliaria");
    }
    return {};
}

// The wait window for the length of a scope, closed also when a step throws.
class WaitScope
{
public:
    // The constructor opens the wait window and the destructor closes it, so a throwing upload or
    // Post still ends the wait. Copying is deleted so that endWait runs once for each beginWait.
    WaitScope(CardImagesUi &ui, const QString &text) : m_ui(ui) { m_ui.beginWait(text); }
    ~WaitScope() { m_ui.endWait(); }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    CardImagesUi &m_ui;
};

} // namespace

QString ReasonText(const QString &memo)
{
    if (memo.isEmpty())
        return {};
    // For example "a\nb\n" splits into "a", "b" and "", and the empty last item is dropped, giving
    // "a\r\nb\r\n". Only one trailing empty item goes: "a\n\n" gives "a\r\n\r\n".
    QStringList lines = memo.split(QLatin1Char('\n'));
    // A line break at the very end closes the last line; it does not open an empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

CardImageFlows::CardImageFlows(CardImagesUi &ui, Gate gate, TDM_Data &data)
    : m_ui(ui), m_gate(std::move(gate)), m_data(data)
{
}

QImage CardImageFlows::AssociateImage(CardImages &images, ImageKind kind, const CardPoint &point,
                                      const QString &imagesFolder)
{
    CardImage &image = images[kind];
    // A kind the service already holds can only be replaced by request; the card's images stay
    // unchanged and the result is null.
    if (!image.downloaded.isEmpty()) {
        RequestImageReplacement(kind, point, imagesFolder, image.downloaded);
        return {};
    }
    const QString file = m_ui.askImageFile();
    if (file.isEmpty())
        return {};
    // The file is read before any state changes, so an unreadable file throws and leaves the image
    // as it was.
    QImage picture = ReadImageFile(file);
    // A converted file of an earlier choice that failed to upload is the card's own.
    if (image.ownedByCard)
        QFile::remove(image.pending);
    // The pending file is now the user's own: it is never deleted, and it is converted only at
    // submission.
    image.pending = file;
    image.ownedByCard = false;
    return picture;
}

void CardImageFlows::convertPending(CardImages &images, bool pregeoLayout,
                                    const QString &imagesFolder)
{
    for (ImageKind kind : kImageKinds) {
        // The auxiliary sheet keeps its own form on the card of the regulations; a pending
        // file already converted (an upload that failed) is sent again as it is.
        if (images[kind].pending.isEmpty() || images[kind].ownedByCard ||
            (kind == ImageKind::AuxiliaryInfo && !pregeoLayout))
            continue;
        const ImageKindForm &form = FormOf(kind);
        // The output path ends in "esa" plus the kind's letter, so a later conversion of the same
        // kind overwrites it. ownedByCard makes a retry skip conversion and lets a later
        // association delete the file.
        images[kind].pending =
            NormalizeImage(images[kind].pending, form.letter, form.dotsPerInch, imagesFolder);
        images[kind].ownedByCard = true;
    }
}

bool CardImageFlows::SubmitImages(CardImages &images, const CardPoint &point, bool pregeoLayout,
                                  const QString &imagesFolder)
{
    // With nothing pending this returns true without asking anything.
    if (!images.anyPending())
        return true;
    // Any answer but Yes stops before conversion and leaves the images untouched.
    if (m_ui.message(
            QStringLiteral("Si ribadisce che l'associazione delle immagini è definitiva e che le "
                           "stesse potranno essere in futuro sostituite solo tramite esplicita "
                           "richiesta alla CALDERIX. \r\nIl particolare, l'estratto di mappa e "
                           "l'informazione ausiliaria saranno convertiti in bianco e nero.\r\n"
                           "Continuare?"),
            kAvviso, kYesNoWarning) != kYes)
        return false;
    m_ui.processEvents();
    // A conversion that throws leaves this method before the wait window opens; kinds converted
    // before it stay converted and owned.
    convertPending(images, pregeoLayout, imagesFolder);

    // Counted after conversion; with more than one kind pending, each failure is prefixed with its
    // kind's name.
    int pendingKinds = 0;
    for (ImageKind kind : kImageKinds)
        pendingKinds += images[kind].pending.isEmpty() ? 0 : 1;
    QStringList failures;
    {
        WaitScope wait(m_ui,
                       QStringLiteral("Attendere, aggiornamento delle immagini in corso...\r\n"
                                      "L'operazione potrebbe durare qualche minuto"));
        for (ImageKind kind : kImageKinds) {
            if (images[kind].pending.isEmpty())
                continue;
            // A refused gate has already told the user why; what is left stays pending.
            if (!m_gate())
                break;
            std::array<QString, 4> files;
            // One kind per request: only this kind's slot, indexed by its enum value, holds a
            // file, and the others stay empty.
            files[size_t(kind)] = images[kind].pending;
            QString reply;
            try {
                reply = m_data.UploadImages(m_data.session().user(), point.comune, point.sezione,
                                            point.foglio, point.pf, files);
            } catch (const Error &e) {
                // A thrown Error counts as a failed reply, and empty error text is replaced by a
                // generic message.
                reply = e.text().isEmpty() ? QStringLiteral("Invio non riuscito") : e.text();
            }
            // A non-empty reply is a failure: the kind stays pending for a retry, and the loop
            // moves on to the next kind.
            if (!reply.isEmpty()) {
                failures << (pendingKinds > 1 ? kindName(kind) + QStringLiteral(": ") + reply
                                              : reply);
                continue;
            }
            // Downloaded takes the path that was sent. This is the converted file, or the user's
            // own file for an auxiliary sheet outside the pregeo layout.
            images[kind].downloaded = images[kind].pending;
            images[kind].pending.clear();
        }
    }
    if (!failures.isEmpty())
        m_ui.message(failures.join(QStringLiteral("\r\n")), QStringLiteral("ERRORE"), kOkError);
    // False when any kind is left pending, including kinds skipped after a refused gate.
    return !images.anyPending();
}

void CardImageFlows::RequestImageReplacement(ImageKind kind, const CardPoint &point,
                                             const QString &imagesFolder, const QString &cardFile)
{
    if (m_ui.message(QStringLiteral("Un'immagine può essere aggiornata solo dalla CALDERIX "
                                    "inviandone il file, \r\ne la motivazione per la quale "
                                    "sostituirla, tramite e-mail. \r\nProcedere?"),
                     kAvviso, kYesNoWarning) != kYes)
        return;
    const std::optional<QString> memo = m_ui.askReason();
    // Cancelling the reason or the file dialog returns before anything is written.
    if (!memo)
        return;
    const QString file = m_ui.askImageFile();
    if (file.isEmpty())
        return;

    const ImageKindForm &form = FormOf(kind);
    QString converted = ConvertedImagePath(imagesFolder, form.letter);
    if (converted == cardFile)
        converted += QStringLiteral("_sostituzione");
    struct RemoveAtEnd
    {
        QString path;
        // The destructor runs on every exit after this point, including a throw from the
        // conversion or the Post, so the converted file never outlives the request.
        ~RemoveAtEnd() { QFile::remove(path); }
    } removeAtEnd{converted};
    NormalizeImageTo(file, form, form.dotsPerInch, converted);

    MultipartForm request;
    request.addText(QStringLiteral("user"), m_data.session().user());
    request.addText(QStringLiteral("comune"), point.comune);
    request.addText(QStringLiteral("sezione"), point.sezione);
    request.addText(QStringLiteral("foglio"), point.foglio);
    // The PF as shown, not as held.
    request.addText(QStringLiteral("pf"), point.pfShown);
    request.addText(QStringLiteral("motivazione"), ReasonText(*memo));
    request.addText(QStringLiteral("tipoimg"), form.tipoimg);
    request.addFile(QStringLiteral("img_replace"), converted);
    // Last, as in an upload: the service files a request only with the account's password.
    request.addText(QStringLiteral("pwd"), m_data.session().password());
    QString reply;
    {
        WaitScope wait(m_ui, QStringLiteral("Attendere, invio richiesta in corso...\r\n"
                                            "L'operazione potrebbe durare qualche minuto"));
        // The reply is trimmed; an empty reply shows nothing, and any other text is shown as
        // information after the wait window closes.
        reply = m_data.session().Post(replaceImagePage(), request).trimmed();
    }
    if (!reply.isEmpty())
        m_ui.message(reply, kAvviso, kOkInformation);
}

} // namespace tavix
