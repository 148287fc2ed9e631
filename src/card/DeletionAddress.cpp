/*
 * Builds the deletion request page address by converting the user name to Windows-1252,
 * percent-encoding those bytes and appending them to the deleteImagePage base.
 */
#include "card/DeletionAddress.h"

#include "service/Cp1252.h"
#include "service/ServiceConstants.h"

namespace tavix {

QUrl DeletionRequestAddress(const QString &user)
{
    const QByteArray bytes = toCp1252(user).toPercentEncoding();
    return QUrl::fromEncoded(deleteImagePage().toUtf8() + bytes, QUrl::StrictMode);
}

} // namespace tavix
