#pragma once

#include <QString>

namespace tavix {

class ServiceSession;
struct CardPrintFields;

// Posts one print to its page under the session's print base: the session's account as "user"
// and "pwd", "DatiFronte" and, when the print has one, "DatiRetro". The page answers nothing
// when it stored the document. Returns empty on success, otherwise the message for the user:
// the service's refusal, or why the request failed (no answer in time, no connection, an HTTP
// error).
QString SendCardPrint(ServiceSession &session, const CardPrintFields &fields);

// The document a print stored, fetched over the session into the run's private folder
// (TempFolder) under its own name: the service keeps each account's cards to itself, so it is
// asked with the session's account ("scheda.php" under the print base, query
// "scheda_stampata", "documento", "user", "pwd"), never opened at an address a browser could
// share. The local file; throws tavix::Error with the reason.
QString FetchPrintedCard(ServiceSession &session, const QString &documentName);
// The same document's bytes, kept in memory; throws tavix::Error with the reason.
QByteArray FetchPrintedCardBytes(ServiceSession &session, const QString &documentName);

} // namespace tavix
