/*
 * Answers five queries of the query page as packets: the archive date, a sign-in check, the
 * deletion-page token, the newest release and the signed image paths of one fiducial point. Every
 * handler except the sign-in check first calls credentialsValid. On failure it returns a refusal
 * built on the same column layout as its normal answer. Rows are written through a PacketWriter,
 * with beginRow and endRow around each row and finish producing the packet.
 */
#include "pages/AccountQueries.h"

#include "common/Text.h"
#include "pages/ImageTokens.h"
#include "pages/RequestAccess.h"
#include "storage/Auth.h"
#include "storage/Database.h"
#include "storage/ImageStore.h"

#include <array>
#include <charconv>

namespace tafserver {
namespace {

// Takes the leading dot-separated part of rest as a number and moves rest past it, so "1.10.2"
// gives 1 and leaves "10.2". With no dot, all of rest is used and rest becomes empty. An empty or
// non-numeric part gives 0, because from_chars leaves value untouched when it reads no digits.
long versionPart(std::string_view &rest)
{
    const std::size_t dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    long value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    return value;
}

// Stored paths may be relative to this service; the client needs an absolute address, made from
// the service's configured one (a Host header would let anyone point it elsewhere).
std::string absoluteAddress(const std::string &path, const QueryRequest &request)
{
    // rfind at position 0 is a starts-with test, so absolute URLs come back unchanged, and so does
    // any path when no base is configured.
    if (path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 || request.base.empty())
        return path;
    return request.base + path;
}

// Column layouts: each table serves both the normal answer and the refusal of its handler, so a
// client sees the same columns either way.
const std::vector<FieldDef> kTokenFields = {{"gettone", "string", 64}};
const std::vector<FieldDef> kDateFields = {{"data_taf", "string", 10}};
const std::vector<FieldDef> kMessageFields = {{"messaggio", "string", 255}};
const std::vector<FieldDef> kUpdateFields = {{"percorsoremoto", "string", 255},
                                             {"fileremoto", "string", 255}};
const std::vector<FieldDef> kImageFields = {{"monografia_planim", "string", 255},
                                            {"monografia_altim", "string", 255},
                                            {"emp", "string", 255},
                                            {"info_ausiliarie", "string", 255}};

} // namespace

int compareVersions(std::string_view a, std::string_view b)
{
    a = trimmed(a);
    b = trimmed(b);
    // Runs until both strings are used up, and a missing part counts as 0. So "1.2" equals
    // "1.2.0", and "0.9" against "0.10" stops at 9 < 10 and returns -1.
    while (!a.empty() || !b.empty()) {
        const long x = versionPart(a);
        const long y = versionPart(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Answer dataAggTaf(const QueryRequest &request)
{
    if (!credentialsValid(request))
        return refused(kDateFields, "credenziali non valide");
    PacketWriter packet(kDateFields);
    packet.beginRow();
    packet.text("data_taf", request.db.meta("data_taf"));
    packet.endRow();
    return packetAnswer(packet.finish());
}

Answer controllaUser(const QueryRequest &request)
{
    const std::string &user = request.get("user");
    std::string message;
    // There is no credentialsValid gate here: the outcome of the check becomes the message, and a
    // row starting with OK or KO is sent in every case.
    switch (checkCredentials(request.db, user, request.get("pwd"), request.address)) {
    case Credentials::Ok: message = "OK Benvenuto " + user; break;
    case Credentials::Disabled:
        message = "KO Utenza disabilitata: rivolgersi all'assistenza";
        break;
    case Credentials::Unknown:
        // An empty user name gets a prompt for both fields rather than the not-recognised message.
        message = user.empty() ? "KO Indicare l'utente e la password"
                               : "KO Utente o password non riconosciuti";
        break;
    }
    PacketWriter packet(kMessageFields);
    packet.beginRow();
    packet.text("messaggio", message);
    packet.endRow();
    return packetAnswer(packet.finish());
}

// The token that lets the deletion page (opened without a password) file requests.
Answer gettoneRichieste(const QueryRequest &request)
{
    if (!credentialsValid(request))
        return refused(kTokenFields, "credenziali non valide");
    PacketWriter packet(kTokenFields);
    packet.beginRow();
    packet.text("gettone", requestToken(request.get("user")));
    packet.endRow();
    return packetAnswer(packet.finish());
}

Answer controllaAggiornamenti(const QueryRequest &request)
{
    if (!credentialsValid(request))
        return refused(kUpdateFields, "credenziali non valide");
    PacketWriter packet(kUpdateFields);
    Statement &q = request.db.prepared("SELECT versione, percorsoremoto, fileremoto FROM rilasci");
    // newest starts at the client's own version, so only strictly greater releases replace it, and
    // among equal top versions the first row read wins. For example, a client on "1.2" with rows
    // "1.3" and "1.10" ends on "1.10".
    std::string newest = request.get("versione");
    std::string path;
    std::string file;
    while (q.step()) {
        if (compareVersions(q.text(0), newest) > 0) {
            newest = q.text(0);
            path = q.text(1);
            file = q.text(2);
        }
    }
    // No row is sent when no release is newer, and none either when the newest release has an
    // empty fileremoto.
    if (!file.empty()) {
        packet.beginRow();
        packet.text("percorsoremoto", absoluteAddress(path, request));
        packet.text("fileremoto", file);
        packet.endRow();
    }
    return packetAnswer(packet.finish());
}

Answer downloadImg(const QueryRequest &request)
{
    if (!credentialsValid(request))
        return refused(kImageFields, "credenziali non valide");
    const auto comune = parseComune(request.get("comune"));
    const auto sheet = parseSheet(request.get("foglio"));
    const auto pf = parsePf(request.get("pf"));
    PacketWriter packet(kImageFields);
    // An unparsable code, sheet or point number gives an empty packet rather than a refusal.
    if (!comune || !sheet || !pf)
        return packetAnswer(packet.finish());
    // A section carried in the municipality code wins over the sezione parameter, which is
    // otherwise trimmed and upper-cased.
    const std::string section =
        comune->section.empty() ? upper(trimmed(request.get("sezione"))) : comune->section;
    Statement &exists = request.db.prepared(
        "SELECT 1 FROM taf WHERE codice = ?1 AND sezione = ?2 AND foglio = ?3 AND pf_num = ?4");
    exists.bind(1, comune->base).bind(2, section).bind(3, *sheet).bind(4, *pf);
    const bool found = exists.step();
    exists.reset();
    if (!found)
        return packetAnswer(packet.finish());

    std::array<std::string, kImageKinds> paths;
    Statement &q = request.db.prepared("SELECT tipo, percorso FROM immagini WHERE codice = ?1 "
                                       "AND sezione = ?2 AND foglio = ?3 AND pf_num = ?4");
    q.bind(1, comune->base).bind(2, section).bind(3, *sheet).bind(4, *pf);
    // Rows whose tipo falls outside the image kinds are skipped, and a repeated kind keeps the
    // last path read.
    while (q.step()) {
        const long long kind = q.integer(0);
        if (kind >= 0 && kind < kImageKinds)
            paths[static_cast<std::size_t>(kind)] = q.text(1);
    }
    static constexpr std::string_view names[kImageKinds] = {"monografia_planim", "monografia_altim",
                                                            "emp", "info_ausiliarie"};
    packet.beginRow();
    for (int kind = 0; kind < kImageKinds; ++kind) {
        const std::string &path = paths[static_cast<std::size_t>(kind)];
        // Missing kinds are sent as empty strings; only stored paths go through signedImagePath.
        packet.text(names[kind], path.empty() ? path : signedImagePath(path));
    }
    packet.endRow();
    return packetAnswer(packet.finish());
}

} // namespace tafserver
