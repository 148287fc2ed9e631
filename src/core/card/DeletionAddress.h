#pragma once

#include <QUrl>

namespace tavix {

// The deletion request page for the user: the page's address with the user name appended and
// the request token the service issued to the account ("&gettone="), each percent-encoded as the
// service reads its parameters (Windows-1252), so that a name holding "&", "#" or "+" cannot
// change the page's query. The token stands in for the password, which the address never holds.
QUrl DeletionRequestAddress(const QString &user, const QString &token);

} // namespace tavix
