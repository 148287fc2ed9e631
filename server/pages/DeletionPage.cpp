/*
 * Builds the deletion-request pages and handles their GET and POST. The GET reads user and gettone
 * from the query string and shows the form only if requestAllowed accepts that pair without a
 * password. The form posts the pair back as hidden fields, and the POST checks it again, then the
 * account's pending quota, then the fields through fileDeletionRequest. Every page goes through
 * page(), which wraps a body in one fixed HTML shell with the inline style. Refusals instead carry
 * a plain-text message and an HTTP status.
 */
#include "pages/DeletionPage.h"

#include "common/Html.h"
#include "common/Text.h"
#include "pages/RequestAccess.h"

#include <array>

namespace tafserver {
namespace {

// Sized for the program's window of 535 by 566 pixels.
constexpr std::string_view kStyle = R"css(
body { margin: 0; background: #eef1f4; color: #1d2733;
       font: 14px/1.4 "Segoe UI", "DejaVu Sans", Arial, sans-serif; }
main { margin: .6em; padding: .8em 1.2em 1em; background: #fff; border: 1px solid #cfd6de;
       border-radius: 6px; }
h1 { font-size: 1.2em; margin: 0 0 .3em; color: #16406b; }
p { margin: 0 0 .6em; }
p.avviso { padding: .4em .6em; background: #fdecea; border-left: 4px solid #c62828; }
p.fatto { padding: .6em .8em; background: #e8f5e9; border-left: 4px solid #2e7d32; }
.riga { display: flex; gap: .6em; }
.riga > div { flex: 1; }
label { display: block; margin-top: .6em; font-weight: 600; color: #16406b; }
input, select, textarea { box-sizing: border-box; width: 100%; margin-top: .2em;
       padding: .3em .45em; font: inherit; border: 1px solid #9aa7b4; border-radius: 4px; }
textarea { height: 6em; resize: none; }
.errore { display: block; margin-top: .2em; color: #c62828; }
button { margin-top: 1em; padding: .45em 1.4em; font: inherit; font-weight: 600; color: #fff;
         background: #1f5f99; border: 0; border-radius: 4px; }
)css";

// Caption of each image kind, indexed by the value the select posts as tipo, from "0" to "3".
constexpr std::array<const char *, 4> kKindCaptions = {
    "Particolari", "Fotografia o schizzo prospettico", "Estratto di mappa",
    "Informazione ausiliaria"};

std::string page(std::string_view title, const std::string &body)
{
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    // The title goes in unescaped; every caller passes fixed text.
    html += title;
    html += "</title>\n<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<main>\n" + body + "</main>\n</body>\n</html>\n";
    return html;
}

std::string field(const char *name, const char *label, const char *example,
                  const std::string &value)
{
    // Only value is escaped; name, label and example are inserted as given, and callers pass
    // literals.
    return std::string("<div><label for=\"") + name + "\">" + label + "</label><input id=\"" +
           name + "\" name=\"" + name + "\" placeholder=\"" + example + "\" value=\"" +
           htmlEscape(value) + "\"></div>\n";
}

std::string error(const std::string &message)
{
    // An empty message adds nothing, so a field without an error gets no empty alert element.
    return message.empty()
               ? std::string()
               : "<span class=\"errore\" role=\"alert\">" + htmlEscape(message) + "</span>\n";
}

// Checked on the raw body before parsing, so an oversized form is refused with 413 without being
// decoded.
constexpr std::size_t kMaxFormBody = 8 * 1024;

PageAnswer refusal(int status, std::string message)
{
    // html false makes the answer a plain-text message with the given status.
    return {status, std::move(message), false};
}

} // namespace

PageAnswer deletionRequestGet(Database &db, std::string_view query, const std::string &address)
{
    const auto params = parseQuery(query);
    // Undecodable or repeated parameters are refused with 400 before any account lookup.
    if (!params)
        return refusal(400, "Richiesta malformata: parametri non decodificabili o ripetuti");
    DeletionFields fields;
    const auto user = params->find("user");
    if (user != params->end())
        fields.user = std::string(trimmed(user->second));
    const auto token = params->find("gettone");
    if (token != params->end())
        fields.gettone = std::string(trimmed(token->second));
    // The select starts on "1", the second caption, when the form first opens.
    fields.tipo = "1";
    // No password is passed, so only the token can admit the user. A refused pair still gets
    // status 200 with the generic page.
    if (!requestAllowed(db, fields.user, std::nullopt, fields.gettone, address))
        return {200, deletionUnknownUserPage()};
    return {200, deletionFormPage(fields)};
}

PageAnswer deletionRequestPost(Database &db, const std::filesystem::path &root,
                               std::string_view contentType, std::string_view body,
                               const std::string &address)
{
    // This is a prefix match, so a type followed by parameters such as a charset still passes.
    if (contentType.rfind("application/x-www-form-urlencoded", 0) != 0)
        return refusal(400, "Richiesta non valida: attesi campi application/x-www-form-urlencoded");
    if (body.size() > kMaxFormBody)
        return refusal(413, "Richiesta troppo grande");
    const auto form = parseUtf8Form(body);
    if (!form)
        return refusal(400, "Richiesta malformata: campi non decodificabili o ripetuti");
    const DeletionFields fields = deletionFields(*form);
    if (!requestAllowed(db, fields.user, std::nullopt, fields.gettone, address))
        return {200, deletionUnknownUserPage()};
    // The quota is checked before the fields are validated, so an account at its limit gets 429
    // even for a form with errors.
    if (const std::string full = quotaRefusal(db, root, fields.user); !full.empty())
        return refusal(429, full);
    DeletionErrors errors;
    const long long id = fileDeletionRequest(db, fields, errors, address);
    // fileDeletionRequest answers 0 when it has filled errors; the form is then shown again with
    // the typed values and the messages.
    return {200, id ? deletionDonePage(fields, id) : deletionFormPage(fields, errors)};
}

std::string deletionFormPage(const DeletionFields &fields, const DeletionErrors &errors)
{
    std::string body = "<h1>Richiesta di cancellazione di un'immagine</h1>\n<p>Utente: <strong>" +
                       htmlEscape(fields.user) +
                       "</strong>. Indicare il punto fiduciale, l'immagine da cancellare e il "
                       "motivo: la richiesta sarà esaminata prima della cancellazione.</p>\n";
    if (errors.any())
        body += "<p class=\"avviso\">La richiesta non è stata registrata: correggere i dati "
                "segnalati.</p>\n";
    // The hidden user and gettone fields carry the token from the GET into the POST, where
    // requestAllowed checks it again.
    body += "<form method=\"post\" action=\"cancellazione.php\" accept-charset=\"UTF-8\">\n"
            "<input type=\"hidden\" name=\"user\" value=\"" +
            htmlEscape(fields.user) + "\">\n<input type=\"hidden\" name=\"gettone\" value=\"" +
            htmlEscape(fields.gettone) + "\">\n<div class=\"riga\">\n";
    body += field("comune", "Codice", "es. H501", fields.comune);
    body += field("sezione", "Sezione", "", fields.sezione);
    body += field("foglio", "Foglio", "es. 0120", fields.foglio);
    body += field("pf", "PF", "es. 05", fields.pf);
    body += "</div>\n<label for=\"tipo\">Immagine da cancellare</label>\n"
            "<select id=\"tipo\" name=\"tipo\">\n";
    for (std::size_t kind = 0; kind < kKindCaptions.size(); ++kind) {
        const std::string value = std::to_string(kind);
        // The option whose index string equals fields.tipo is marked selected; a tipo outside "0"
        // to "3" marks none.
        body += "<option value=\"" + value + "\"" + (fields.tipo == value ? " selected" : "") +
                ">" + kKindCaptions[kind] + "</option>\n";
    }
    // The point error sits under the select because it covers code, sheet, number and image kind
    // together.
    body += "</select>\n" + error(errors.point);
    // The browser's maxlength on the textarea is separate from the server's own length check on
    // motivazione.
    body += "<label for=\"motivazione\">Motivo della cancellazione</label>\n"
            "<textarea id=\"motivazione\" name=\"motivazione\" maxlength=\"2000\">" +
            htmlEscape(fields.motivazione) + "</textarea>\n" + error(errors.motivazione);
    body += "<button type=\"submit\">Invia la richiesta</button>\n</form>\n";
    return page("Richiesta di cancellazione di un'immagine", body);
}

std::string deletionUnknownUserPage()
{
    return page("Richiesta di cancellazione di un'immagine",
                "<h1>Richiesta di cancellazione di un'immagine</h1>\n<p class=\"avviso\">Accesso "
                "non riconosciuto o scaduto: accedere al servizio dal programma (aggiornato "
                "all'ultima versione) con un account registrato e riaprire questa "
                "finestra.</p>\n");
}

// id is the row number that fileDeletionRequest returned for the new request.
std::string deletionDonePage(const DeletionFields &fields, long long id)
{
    return page(
        "Richiesta registrata",
        "<h1>Richiesta registrata</h1>\n<p class=\"fatto\">La richiesta di cancellazione n. " +
            std::to_string(id) + " per l'utente <strong>" + htmlEscape(fields.user) +
            "</strong> è stata registrata: l'immagine sarà cancellata se la richiesta "
            "verrà accolta.</p>\n");
}

} // namespace tafserver
