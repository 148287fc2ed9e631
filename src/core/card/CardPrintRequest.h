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

} // namespace tavix
