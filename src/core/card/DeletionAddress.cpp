/*
 * Builds the deletion request address by appending the Windows-1252, percent-encoded user name and
 * request token to the service's deletion page address.
 */
#include "core/card/DeletionAddress.h"

#include "core/service/Cp1252.h"
#include "core/service/ServiceConstants.h"

namespace tavix {

QUrl DeletionRequestAddress(const QString &user, const QString &token)
{
    const QByteArray query =
        toCp1252(user).toPercentEncoding() + "&gettone=" + toCp1252(token).toPercentEncoding();
    return QUrl::fromEncoded(deleteImagePage().toUtf8() + query, QUrl::StrictMode);
}

} // namespace tavix
