/*
 * Builds the registration pages as complete HTML documents with an inline stylesheet.
 * registrationFormPage assembles the heading, an alert when any field has a message, and four
 * labelled inputs, each made by input with its own error. The form posts back to
 * registrazione.php. registrationDonePage confirms the escaped name and address. Both pages pass
 * through document, which wraps the body in the same head and style.
 */
#include "pages/RegistrationPage.h"

#include "common/Html.h"

namespace tafserver {
namespace {

// Embedded in every page so the page needs no other file. The classes avviso, fatto, sbagliato and
// errore are the ones the code below sets.
constexpr std::string_view kStyle = R"css(
body { margin: 0; background: #eef1f4; color: #1d2733;
       font: 16px/1.45 "Segoe UI", "DejaVu Sans", Arial, sans-serif; }
main { max-width: 30em; margin: 2.5em auto; padding: 1.5em 2em 2em; background: #fff;
       border: 1px solid #cfd6de; border-radius: 6px; }
h1 { font-size: 1.4em; margin: 0 0 .4em; color: #16406b; }
p.scopo { margin: 0 0 1.2em; color: #44505c; }
p.avviso { margin: 0 0 1em; padding: .6em .8em; background: #fdecea; border-left: 4px solid #c62828; }
p.fatto { padding: .8em 1em; background: #e8f5e9; border-left: 4px solid #2e7d32; }
label { display: block; margin-top: 1em; font-weight: 600; color: #16406b; }
input { box-sizing: border-box; width: 100%; margin-top: .25em; padding: .45em .55em;
        font: inherit; border: 1px solid #9aa7b4; border-radius: 4px; }
input.sbagliato { border-color: #c62828; background: #fffafa; }
small { display: block; color: #5b6773; }
.errore { display: block; margin-top: .25em; color: #c62828; }
button { margin-top: 1.6em; padding: .55em 1.6em; font: inherit; font-weight: 600; color: #fff;
         background: #1f5f99; border: 0; border-radius: 4px; cursor: pointer; }
button:hover { background: #16406b; }
)css";

std::string document(std::string_view title, std::string_view body)
{
    // The title is inserted without escaping. Every caller in this file passes a fixed title.
    std::string html = "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>";
    html += title;
    html += "</title>\n<style>";
    html += kStyle;
    html += "</style>\n</head>\n<body>\n<main>\n";
    html += body;
    html += "</main>\n</body>\n</html>\n";
    return html;
}

struct InputSpec
{
    const char *name;
    const char *label;
    const char *type;
    const char *autocomplete;
    const char *hint; // may be empty
};

// A labelled field; `value` is echoed (escaped) unless it is a password field.
std::string input(const InputSpec &spec, std::string_view value, const std::string &error)
{
    // The spec's name, label, type, autocomplete and hint are inserted as they are, so they must
    // already be valid HTML. That is why the password hint spells its quotes as &quot; and &#39;.
    const std::string name = spec.name;
    std::string html = "<label for=\"" + name + "\">" + spec.label + "</label>\n";
    html += "<input id=\"" + name + "\" name=\"" + name + "\" type=\"" + spec.type +
            "\" autocomplete=\"" + spec.autocomplete + "\" required";
    // A field with a message gets the red-border class and is marked invalid for assistive
    // technology.
    if (!error.empty())
        html += " class=\"sbagliato\" aria-invalid=\"true\"";
    // A password field never gets a value attribute, whatever the caller passes. The other fields
    // keep what was typed, escaped.
    if (std::string_view(spec.type) != "password")
        html += " value=\"" + htmlEscape(value) + "\"";
    html += ">\n";
    // The hint is dereferenced, so a missing hint must be "" and never null.
    if (*spec.hint)
        html += std::string("<small>") + spec.hint + "</small>\n";
    if (!error.empty())
        html += "<span class=\"errore\">" + htmlEscape(error) + "</span>\n";
    return html;
}

} // namespace

std::string registrationFormPage(const RegistrationFields &fields, const RegistrationErrors &errors)
{
    std::string body = "<h1>Registrazione di un nuovo utente</h1>\n"
                       "<p class=\"scopo\">L'account dà accesso all'archivio dei punti fiduciali "
                       "dal programma Tavix: l'indirizzo e la password scelti qui sono quelli da "
                       "indicare nella finestra di identificazione del programma.</p>\n";
    if (errors.any())
        body += "<p class=\"avviso\" role=\"alert\">La registrazione non è stata eseguita: "
                "correggere i dati segnalati.</p>\n";
    body += "<form method=\"post\" action=\"registrazione.php\" accept-charset=\"UTF-8\">\n";
    body += input({"email", "Indirizzo e-mail", "email", "email",
                   "Sarà il nome utente con cui accedere dal programma."},
                  fields.email, errors.email);
    body += input({"password", "Password", "password", "new-password",
                   "Almeno 8 caratteri, senza spazi, virgolette (&quot;), apici (&#39;) o barre "
                   "rovesciate (\\)."},
                  {}, errors.password);
    body += input({"password2", "Ripetere la password", "password", "new-password", ""}, {},
                  errors.passwordAgain);
    body +=
        input({"nome", "Nome e cognome del tecnico", "text", "name", ""}, fields.name, errors.name);
    body += "<button type=\"submit\">Registrati</button>\n</form>\n";
    return document("Registrazione di un nuovo utente", body);
}

std::string registrationDonePage(const RegistrationFields &fields)
{
    // The name and the address come from the submitted form and are escaped before they enter the
    // HTML.
    const std::string body =
        "<h1>Registrazione completata</h1>\n<p class=\"fatto\">Registrazione completata per " +
        htmlEscape(fields.name) + " (<strong>" + htmlEscape(fields.email) +
        "</strong>): ora può accedere dal programma con questo indirizzo e questa password.</p>\n";
    return document("Registrazione completata", body);
}

} // namespace tafserver
