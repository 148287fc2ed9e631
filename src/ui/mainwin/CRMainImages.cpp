// The main window's command for asking the deletion of an image.
#include "ui/mainwin/CRMain.h"

#include "core/account/ServerAccess.h"
#include "core/settings/CRGestioneRegistro.h"
#include "ui/card/CRDelImgRequest.h"

namespace tavix {

void TCRMainForm::UtilitaDelImmagineExecute()
{
    if (!m_access.CheckServerAccess())
        return;
    TCRDelImgRequestForm form(m_settings.ReadRootValue(setting::kUser), this);
    form.exec();
}

} // namespace tavix
