#include "core/card/DeletionAddress.h"

#include "core/service/Cp1252.h"
#include "core/service/ServiceConstants.h"

namespace tavix {

QUrl DeletionRequestAddress(const QString &user)
{
    const QByteArray bytes = toCp1252(user).toPercentEncoding();
    return QUrl::fromEncoded(deleteImagePage().toUtf8() + bytes, QUrl::StrictMode);
}

} // namespace tavix
