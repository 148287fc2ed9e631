// The main window's command for asking the deletion of an image.
#include "mainwin/CRMain.h"

#include "account/ServerAccess.h"
#include "card/CRDelImgRequest.h"
#include "settings/CRGestioneRegistro.h"

namespace tavix {

void TCRMainForm::UtilitaDelImmagineExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TCRDelImgRequestForm form(m_settings.ReadRootValue(setting::kUser), this);
    form.exec();
}

} // namespace tavix
