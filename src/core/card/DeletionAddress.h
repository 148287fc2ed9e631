#pragma once

#include <QUrl>

namespace tavix {

// The deletion request page for the user: the page's address with the user name appended,
// percent-encoded as the service reads its parameters (Windows-1252), so that a name holding
// "&", "#" or "+" cannot change the page's query.
QUrl DeletionRequestAddress(const QString &user);

} // namespace tavix
