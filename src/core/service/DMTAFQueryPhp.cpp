/*
 * Implements TDM_Data's requests to the archive service: each builds a QueryAddress from the
 * service base and the query or comuni page, loads it through the owned ServiceSession and reads
 * named fields from the ResultTable it gets back. The six TAF selections are driven by
 * kTafSelections, indexed by Taf, which gives each one its tipoquery, the keys it sends in order
 * and what a failed load means. composeQuery fills those keys from a comune lookup, the session's
 * account and the given values. Selections catch errors into a QueryOutcome, whose takeRows throws
 * them again, while lookups and lists let errors pass out. Images go through DownloadAll and
 * multipart Post, and SplitSheetItems and SplitPFItems cut list items at fixed positions.
 */
#include "core/service/DMTAFQueryPhp.h"

#include "core/service/CommaText.h"
#include "core/service/Error.h"
#include "core/service/ImageKind.h"
#include "core/service/MultipartForm.h"
#include "core/service/RegionFile.h"
#include "core/service/ServiceConstants.h"
#include "core/service/TempFolder.h"
#include "core/service/TransferWatch.h"

#include <algorithm>
#include <array>

namespace tavix {

namespace {

// Key names that composeQuery fills on its own rather than from the given values; the same names
// serve as query and form part names elsewhere in the file.
const QString kUser = QStringLiteral("user");
const QString kPwd = QStringLiteral("pwd");
const QString kComune = QStringLiteral("comune");
const QString kFilename = QStringLiteral("filename");

using Pairs = QList<QueryAddress::Pair>;

// What a TAF selection does once the failure of its load has been told.
enum class FailedLoad {
    Error, // ends with the error of its closed table
    Empty, // answers empty
};

// Each enumerator's value is its row index in kTafSelections, which the static_assert below
// checks.
enum class Taf {
    ByComune,
    ByFogliInterval,
    ByReliabilityInterval,
    ByPFFoglio,
    ByFogliList,
    ByPFList
};

// One row of kTafSelections: the request named by tipoquery, the keys it sends and the policy
// applied after a failed load.
struct TafSelection
{
    Taf operation;
    const char *tipoquery;
    const char *keys; // the pairs after "tipoquery", in the order sent (see composeQuery)
    FailedLoad failedLoad;
};

// clang-format off
constexpr std::array<TafSelection, 6> kTafSelections = {{
    {Taf::ByComune,              "Taf_Per_NComune",           "comune user pwd filename",                   FailedLoad::Error},
    {Taf::ByFogliInterval,       "TAF_Per_IntervalloFogli",   "comune dafoglio afoglio user pwd filename",  FailedLoad::Error},
    {Taf::ByReliabilityInterval, "TAF_Per_Int_Attendibilita", "comune davalore avalore user pwd filename",  FailedLoad::Error},
    {Taf::ByPFFoglio,            "TAF_Per_PFFoglio",          "comune pf user pwd foglio filename",         FailedLoad::Empty},
    {Taf::ByFogliList,           "TAF_Per_Fogli_CComuni",     "user pwd filename lfogli lcomuni",           FailedLoad::Empty},
    {Taf::ByPFList,              "TAF_Per_PF_Fogli_CComuni",  "user pwd filename lpf lfogli lcomuni",       FailedLoad::Empty},
}};
// clang-format on

constexpr bool rowsInOperationOrder()
{
    // Row i must hold operation i, because selectTaf picks a row by casting the operation to an
    // index; reordering rows or enumerators stops the build here.
    for (std::size_t i = 0; i < kTafSelections.size(); ++i)
        if (std::size_t(kTafSelections[i].operation) != i)
            return false;
    return true;
}
static_assert(rowsInOperationOrder(), "kTafSelections is indexed by Taf");

// The query `tipoquery` with the pairs named in `keys` (blank-separated, in order): "comune" and
// "filename" from the lookup of `comuneName`, made first and only when "comune" is named (without
// it "filename" is sent empty); "user" and "pwd" from the session's account; any other key from
// `values`.
QueryAddress composeQuery(TDM_Data &data, const QString &tipoquery, const char *keys,
                          const QString &comuneName, const Pairs &values = {})
{
    // The key strings use single blanks, so the split yields no empty names.
    const QStringList names = QString::fromLatin1(keys).split(QLatin1Char(' '));
    TDM_Data::ComuneCodeAndRegion lookup;
    // The lookup is a request of its own, made before any pair is added; an error or cancel it
    // raises leaves composeQuery without a query. With no "comune" key, lookup keeps empty region
    // and code.
    if (names.contains(kComune))
        lookup = data.QueryComuneCodeAndRegion(comuneName);
    const auto valueOf = [&](const QString &name) {
        if (name == kComune)
            return lookup.code;
        if (name == kFilename)
            return RegionFile(lookup.region);
        if (name == kUser)
            return data.session().user();
        if (name == kPwd)
            return data.session().password();
        // Any other key takes the first given pair with that key; given pairs whose keys are not
        // named are ignored.
        const auto given = std::find_if(values.cbegin(), values.cend(),
                                        [&](const QueryAddress::Pair &p) { return p.key == name; });
        // A missing value stops a debug build; with Q_ASSERT compiled out, the key is sent with an
        // empty value.
        Q_ASSERT(given != values.cend());
        return given == values.cend() ? QString() : given->value;
    };
    // Pairs go in the order of `names`, which is the order the request sends them.
    QueryAddress q(data.QueryAddress(), tipoquery);
    for (const QString &name : names)
        q.add(name, valueOf(name));
    return q;
}

// Example: Taf::ByPFFoglio picks row 3, sends "TAF_Per_PFFoglio" with comune, pf, user, pwd,
// foglio and filename, and with the Empty policy leaves a closed table in rows without an error.
QueryOutcome selectTaf(TDM_Data &data, Taf operation, const QString &comuneName,
                       const Pairs &values = {})
{
    const TafSelection &selection = kTafSelections[std::size_t(operation)];
    QueryOutcome outcome;
    try {
        // composeQuery runs inside the try, so a failing comune lookup also ends up in
        // outcome.error or outcome.cancelled instead of escaping.
        outcome.rows = data.session().Load(composeQuery(data, QLatin1String(selection.tipoquery),
                                                        selection.keys, comuneName, values));
        // Only the Error policy touches the rows here; under Empty a failed load leaves closed
        // rows and no error text.
        if (selection.failedLoad == FailedLoad::Error)
            outcome.rows.recordCount(); // a closed table ends it with the error it raises
    } catch (const TransferCancelled &) {
        // A cancel leaves `error` unset, so takeRows throws TransferCancelled rather than Error.
        outcome.cancelled = true;
    } catch (const Error &e) {
        outcome.error = e.text(); // the rows are closed: no load, or a failed one
    }
    return outcome;
}

// The field is resolved before moving to the first row. With no rows the answer is empty, the same
// as an empty first value.
QString firstRowText(ResultTable &table, const QString &field)
{
    const int f = table.fieldByName(field);
    table.first();
    return table.eof() ? QString() : table.text(f);
}

// Walks every row from the first; example: values "1", "2", "15" give "1,2,15", and no rows give
// an empty string.
QString commaListOf(ResultTable &table, const QString &field)
{
    const int f = table.fieldByName(field);
    QStringList values;
    for (table.first(); !table.eof(); table.next())
        values << table.text(f);
    return values.join(QLatin1Char(','));
}

} // namespace

// Cancel is checked before error; otherwise the rows are moved out of the outcome.
ResultTable QueryOutcome::takeRows()
{
    if (cancelled)
        throw TransferCancelled();
    if (error)
        throw Error(*error);
    return std::move(rows);
}

TDM_Data::TDM_Data() = default;

TDM_Data::TDM_Data(HttpTransport::Timeouts timeouts) : m_session(timeouts) {}

// Base and page are joined as they stand, with no separator added.
QString TDM_Data::QueryAddress() const
{
    return serviceBase() + queryPage();
}

QString TDM_Data::ComuniAddress() const
{
    return serviceBase() + comuniPage();
}

// ---- comune lookups ----------------------------------------------------------------------------

TDM_Data::ComuneCodeAndRegion TDM_Data::QueryComuneCodeAndRegion(const QString &comuneName)
{
    // Uses the comuni page and sends no account, unlike the queries built by composeQuery.
    tavix::QueryAddress q(ComuniAddress(), QStringLiteral("codice_per_ncomune"));
    q.add(QStringLiteral("condizione"), NomeComuneCondition(comuneName));
    ResultTable answer = m_session.Load(q);
    // Field indexes are taken before first(); only the first row is read, and no match returns
    // empty region and code.
    const int region = answer.fieldByName(QStringLiteral("Regione"));
    const int code = answer.fieldByName(QStringLiteral("CodiceFiscale"));
    answer.first();
    if (answer.eof())
        return {};
    return {answer.text(region), answer.text(code)};
}

QString TDM_Data::QueryComuneCode(const QString &comuneName)
{
    return QueryComuneCodeAndRegion(comuneName).code;
}

// QueryComuneProvince sends the same request; a caller wanting both name and province makes two
// requests.
QString TDM_Data::QueryComuneName(const QString &code)
{
    tavix::QueryAddress q(ComuniAddress(), QStringLiteral("ncomune_per_codice"));
    q.add(QStringLiteral("condizione"), CodiceFiscaleCondition(code));
    ResultTable answer = m_session.Load(q);
    return firstRowText(answer, QStringLiteral("NomeComune"));
}

QString TDM_Data::QueryComuneProvince(const QString &code)
{
    tavix::QueryAddress q(ComuniAddress(), QStringLiteral("ncomune_per_codice"));
    q.add(QStringLiteral("condizione"), CodiceFiscaleCondition(code));
    ResultTable answer = m_session.Load(q);
    return firstRowText(answer, QStringLiteral("Provincia"));
}

// ---- TAF selections ------------------------------------------------------------------------------

QueryOutcome TDM_Data::QueryTafByComune(const QString &comuneName)
{
    return selectTaf(*this, Taf::ByComune, comuneName);
}

QueryOutcome TDM_Data::QueryTafByFogliInterval(const QString &comuneName, const QString &fromSheet,
                                               const QString &toSheet)
{
    // The pair keys must match the names in the row's keys, or composeQuery finds no value for
    // them.
    return selectTaf(
        *this, Taf::ByFogliInterval, comuneName,
        {{QStringLiteral("dafoglio"), fromSheet}, {QStringLiteral("afoglio"), toSheet}});
}

QueryOutcome TDM_Data::QueryTafByReliabilityInterval(const QString &comuneName,
                                                     const QString &lower, const QString &upper)
{
    return selectTaf(*this, Taf::ByReliabilityInterval, comuneName,
                     {{QStringLiteral("davalore"), lower}, {QStringLiteral("avalore"), upper}});
}

QueryOutcome TDM_Data::QueryTafByPFFoglio(const QString &comuneName, const QString &pf,
                                          const QString &foglio)
{
    return selectTaf(*this, Taf::ByPFFoglio, comuneName,
                     {{QStringLiteral("pf"), pf}, {QStringLiteral("foglio"), foglio}});
}

// Built here rather than through kTafSelections; it always applies the Error policy after a failed
// load.
QueryOutcome TDM_Data::QueryMeasuredDistances(const QString &comuneName, const QString &foglio,
                                              const QString &pf)
{
    // Either value given sends both foglio and pf, the other possibly empty; with neither, the two
    // given pairs are simply not named and go unsent.
    const bool onePf = !foglio.isEmpty() || !pf.isEmpty();
    QueryOutcome outcome;
    try {
        outcome.rows = m_session.Load(composeQuery(
            *this, QStringLiteral("Distanze_Misurate"),
            onePf ? "comune user pwd filename foglio pf" : "comune user pwd filename", comuneName,
            {{QStringLiteral("foglio"), foglio}, {QStringLiteral("pf"), pf}}));
        outcome.rows.recordCount(); // a closed table ends it with the error it raises
    } catch (const TransferCancelled &) {
        outcome.cancelled = true;
    } catch (const Error &e) {
        outcome.error = e.text();
    }
    return outcome;
}

// An empty list returns a default QueryOutcome with no request made and no error or cancel set.
QueryOutcome TDM_Data::QueryTafByFogliList(const QString &sheetItems)
{
    const QStringList items = SplitCommaText(sheetItems);
    if (items.isEmpty())
        return {};
    // No comune is named in this row's keys, so the empty comune name triggers no lookup.
    const ListQueryParts parts = SplitSheetItems(items);
    return selectTaf(
        *this, Taf::ByFogliList, QString(),
        {{QStringLiteral("lfogli"), parts.lfogli}, {QStringLiteral("lcomuni"), parts.lcomuni}});
}

QueryOutcome TDM_Data::QueryTafByPFList(const QString &pfItems)
{
    const QStringList items = SplitCommaText(pfItems);
    if (items.isEmpty())
        return {};
    const ListQueryParts parts = SplitPFItems(items);
    return selectTaf(*this, Taf::ByPFList, QString(),
                     {{QStringLiteral("lpf"), parts.lpf},
                      {QStringLiteral("lfogli"), parts.lfogli},
                      {QStringLiteral("lcomuni"), parts.lcomuni}});
}

// ---- lists ----------------------------------------------------------------------------------------

QString TDM_Data::QueryFogliOfComune(const QString &comuneName)
{
    // Lists let errors propagate; the comune lookup still runs before any pair, though "comune" is
    // the third key sent.
    ResultTable answer = m_session.Load(composeQuery(*this, QStringLiteral("Fogli_PerNComune"),
                                                     "user pwd comune filename", comuneName));
    return commaListOf(answer, QStringLiteral("Foglio"));
}

QString TDM_Data::QueryPFOfComuneFoglio(const QString &comuneName, const QString &foglio)
{
    ResultTable answer = m_session.Load(composeQuery(*this, QStringLiteral("PF_PerNComuneEFoglio"),
                                                     "comune user pwd foglio filename", comuneName,
                                                     {{QStringLiteral("foglio"), foglio}}));
    return commaListOf(answer, QStringLiteral("PF"));
}

QString TDM_Data::QueryReliabilitiesOfComune(const QString &comuneName)
{
    ResultTable answer = m_session.Load(composeQuery(
        *this, QStringLiteral("Attendibilita_PerNComune"), "comune user pwd filename", comuneName));
    return commaListOf(answer, QStringLiteral("Attendibilita_P"));
}

// ---- account and archive ------------------------------------------------------------------------

QString TDM_Data::QueryTafUpdateDate()
{
    // Only the account is sent, so no comune lookup is made.
    ResultTable answer =
        m_session.Load(composeQuery(*this, QStringLiteral("data_agg_taf"), "user pwd", QString()));
    return firstRowText(answer, QStringLiteral("data_taf"));
}

QString TDM_Data::QueryRequestToken()
{
    ResultTable answer = m_session.Load(
        composeQuery(*this, QStringLiteral("gettone_richieste"), "user pwd", QString()));
    // No rows or an empty "gettone" field both count as refused.
    const QString token = firstRowText(answer, QStringLiteral("gettone"));
    if (token.isEmpty())
        throw Error(QStringLiteral("Il servizio non ha concesso l'accesso alle richieste di "
                                   "cancellazione: riprovare più tardi"));
    return token;
}

QString TDM_Data::QueryUserCheck(const QString &user, const QString &password,
                                 const QString &version)
{
    // Sends the given account rather than the session's, in the order user, pwd, versione.
    tavix::QueryAddress q(QueryAddress(), QStringLiteral("controlla_user"));
    q.add(kUser, user).add(kPwd, password).add(QStringLiteral("versione"), version);
    ResultTable answer = m_session.Load(q);
    // A failed request, already told, leaves no rows: the user is refused with no message.
    if (!answer.isActive())
        return {};
    return firstRowText(answer, QStringLiteral("messaggio"));
}

TDM_Data::UpdateInfo TDM_Data::QueryUpdateCheck(const QString &user, const QString &password,
                                                const QString &version)
{
    tavix::QueryAddress q(QueryAddress(), QStringLiteral("controlla_aggiornamenti"));
    // Here "versione" goes first, before user and pwd.
    q.add(QStringLiteral("versione"), version).add(kUser, user).add(kPwd, password);
    ResultTable answer = m_session.Load(q);
    const int path = answer.fieldByName(QStringLiteral("percorsoremoto"));
    const int file = answer.fieldByName(QStringLiteral("fileremoto"));
    answer.first();
    if (answer.eof())
        return {};
    // The address is the remote path followed directly by the file name; example: "/files/" and
    // "setup.exe" give "/files/setup.exe" and the name "setup.exe".
    return {answer.text(path) + answer.text(file), answer.text(file)};
}

// ---- images and reports ---------------------------------------------------------------------------

TDM_Data::ImageDownload TDM_Data::DownloadImages(const QString &code, const QString &sezione,
                                                 const QString &foglio, const QString &pf,
                                                 const ImageArrived &arrived)
{
    // status starts as "OK" and becomes "KO" only when a local name cannot be made.
    ImageDownload result;
    tavix::QueryAddress q(QueryAddress(), QStringLiteral("download_img"));
    q.add(kUser, m_session.user()).add(kPwd, m_session.password()).add(kComune, code);
    q.add(QStringLiteral("sezione"), sezione).add(QStringLiteral("foglio"), foglio);
    q.add(QStringLiteral("pf"), pf);
    ResultTable answer = m_session.Load(q);
    // files and kinds grow together, so an index given back by DownloadAll maps to the kind at the
    // same index.
    std::vector<HttpTransport::FileRequest> files;
    std::vector<ImageKind> kinds;
    for (ImageKind kind : kImageKinds) {
        // firstRowText goes back to the first row each time, so every kind reads the first row; an
        // answer with no rows downloads nothing and keeps "OK".
        const QString path = firstRowText(answer, imageAnswerField(kind));
        if (path.isEmpty())
            continue;
        try {
            // A kind whose local name fails is skipped and marks the result "KO"; the other kinds
            // are still fetched.
            const QString local = ImageLocalName(TempFolder(), path, kind);
            files.push_back({QUrl(serviceBase() + path), local});
            kinds.push_back(kind);
            result.localNames[size_t(kind)] = local;
        } catch (const Error &) {
            result.status = QStringLiteral("KO");
        }
    }
    // Side by side; each outcome is left to the file being there or not.
    m_session.DownloadAll(files, [&](std::size_t index, bool) {
        if (arrived)
            arrived(kinds[index], result.localNames[size_t(kinds[index])]);
    });
    return result;
}

QString TDM_Data::UploadImages(const QString &user, const QString &code, const QString &sezione,
                               const QString &foglio, const QString &pf,
                               const std::array<QString, 4> &files)
{
    // Parts go as user, comune, sezione, foglio, pf, then an empty text part for each kind without
    // a file, then a file part for each kind with one, then pwd.
    MultipartForm form;
    form.addText(kUser, user);
    form.addText(kComune, code);
    form.addText(QStringLiteral("sezione"), sezione);
    form.addText(QStringLiteral("foglio"), foglio);
    form.addText(QStringLiteral("pf"), pf);
    for (ImageKind kind : kImageKinds) {
        if (files[size_t(kind)].isEmpty())
            form.addText(imageUploadField(kind), QString());
    }
    for (ImageKind kind : kImageKinds) {
        if (!files[size_t(kind)].isEmpty())
            form.addFile(imageUploadField(kind), files[size_t(kind)]);
    }
    // After the fixed parts: a service that ignores parts it does not know still accepts it.
    form.addText(kPwd, m_session.password());
    return m_session.Post(serviceBase() + uploadPage(), form);
}

// The POST answers are discarded; only the text of the first error is kept and thrown after every
// entry has been tried.
void TDM_Data::SendPrintedCards(const QString &entries)
{
    // Every entry is sent; a failure is told once the others have gone.
    QString failure;
    for (const QString &entry : SplitCommaText(entries)) {
        MultipartForm form;
        form.addText(QStringLiteral("punto"), entry);
        form.addText(kUser, m_session.user()); // the report is kept for registered users only
        form.addText(kPwd, m_session.password());
        try {
            m_session.Post(serviceBase() + printedCardsPage(), form);
        } catch (const Error &e) {
            if (failure.isEmpty())
                failure = e.text();
        }
    }
    if (!failure.isEmpty())
        throw Error(failure);
}

// ---- list items ----------------------------------------------------------------------------------

ListQueryParts SplitSheetItems(const QStringList &items)
{
    // Example: "0012_A123" gives sheet "0012" and code "A123"; the character at index 4 is
    // skipped, and a 10-character item yields a five-character code. Both lists are joined with
    // ';' and lpf stays empty.
    QStringList sheets, codes;
    for (const QString &item : items) {
        sheets << item.mid(0, 4);
        codes << item.mid(5, item.size() == 10 ? 5 : 4);
    }
    return {QString(), sheets.join(QLatin1Char(';')), codes.join(QLatin1Char(';'))};
}

// Example: "5/0012/A123" becomes "05/0012/A123", giving pf "05", sheet "0012" and code "A123"; the
// leading '0' makes every PF two characters so the later offsets hold, and a 13-character item
// yields a five-character code.
ListQueryParts SplitPFItems(const QStringList &items)
{
    QStringList pfs, sheets, codes;
    for (QString item : items) {
        if (item.size() > 1 && item.at(1) == QLatin1Char('/'))
            item.prepend(QLatin1Char('0'));
        pfs << item.mid(0, 2);
        sheets << item.mid(3, 4);
        codes << item.mid(8, item.size() == 13 ? 5 : 4);
    }
    return {pfs.join(QLatin1Char(';')), sheets.join(QLatin1Char(';')),
            codes.join(QLatin1Char(';'))};
}

} // namespace tavix
