// The card's images: associating a new one, asking for a replacement, sending the new ones.
#include "ui/card/CRSchedaPF.h"
#include "ui_CRSchedaPF.h"

#include "ui/card/WidgetCardImagesUi.h"

namespace tavix {

// Code and PF come as shown in the edits, while sezione, foglio and PF come as held.
CardPoint TSchedaPFForm::cardPoint() const
{
    return {m_ui->EditCodice->text(), m_sezione, m_foglio, m_pf, m_ui->EditPF->text()};
}

CardImageFlows TSchedaPFForm::imageFlows(CardImagesUi &ui)
{
    // An empty access check counts as no access, so the flows refuse rather than call an empty
    // function.
    auto gate = [this] { return m_context.checkServerAccess && m_context.checkServerAccess(); };
    return CardImageFlows(ui, gate, m_context.data);
}

void TSchedaPFForm::Associa_SBClick()
{
    // The adapter lives only for this call; its messages, waits and dialogs are owned by the card.
    WidgetCardImagesUi ui(this);
    const QImage picture =
        imageFlows(ui).AssociateImage(Images, selectedKind(), cardPoint(), ImagesFolder);
    // A null picture (cancelled or refused) leaves the view as it was.
    if (picture.isNull())
        return;
    ShowNoImage();
    m_ui->Image->setImage(picture);
    m_ui->Label20->hide();
}

bool TSchedaPFForm::SubmitImages()
{
    WidgetCardImagesUi ui(this);
    // The Pregeo layout choice is passed on as a flag to the upload.
    return imageFlows(ui).SubmitImages(Images, cardPoint(), layoutChoice() == CardLayout::Pregeo,
                                       ImagesFolder);
}

} // namespace tavix
