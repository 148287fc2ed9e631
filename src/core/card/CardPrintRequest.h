#pragma once

#include <QString>

namespace tavix {

class HttpTransport;
struct CardPrintFields;

// Posts one print to the print page under `printBase`: "user", "pwd", "DatiFronte" and, when
// the print has one, "DatiRetro". The page answers nothing when it stored the document.
// Returns empty on success, otherwise the message for the user: the service's refusal, or why
// the request failed (no answer in time, no connection, an HTTP error).
QString SendCardPrint(HttpTransport &http, const QString &printBase, const QString &user,
                      const QString &password, const CardPrintFields &fields);

} // namespace tavix
