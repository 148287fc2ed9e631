#pragma once

#include "core/service/HttpTransport.h"
#include "core/service/ImageKind.h"
#include "core/service/QueryAddress.h"
#include "core/service/ResultTable.h"
#include "core/service/ServiceSession.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace tavix {

class MultipartForm;

// What a TAF selection gives, its failure included: a selection throws nothing for it.
struct QueryOutcome
{
    // The answer's rows. Closed after an error, and when the selection answered empty: its load
    // failed and, by its policy, it goes on (the failure has been told), or it had nothing to ask.
    ResultTable rows;
    // Set when the selection ended with an error: the error's text.
    std::optional<QString> error;
    // The user gave the wait up: no rows, nothing to tell.
    bool cancelled = false;

    // The rows, for callers that end with the error: it is thrown as tavix::Error (a cancel as
    // TransferCancelled).
    ResultTable takeRows();
};

// The data module: one operation per request of the archive service, each through the session,
// which it owns. The lookups, lists and values below end with tavix::Error after a failed load
// (told first by the session); the TAF selections answer a QueryOutcome instead.
class TDM_Data
{
public:
    TDM_Data();
    explicit TDM_Data(HttpTransport::Timeouts timeouts);

    ServiceSession &session() { return m_session; }
    const ServiceSession &session() const { return m_session; }

    struct ComuneCodeAndRegion
    {
        QString region;
        QString code;
    };
    struct ImageDownload
    {
        QString status = QStringLiteral("OK");
        std::array<QString, 4> localNames; // in the order of ImageKind; empty for none
    };
    struct UpdateInfo
    {
        QString address;  // where to download from; empty means no update
        QString fileName; // the name offered when saving
    };

    // Comune lookups.
    ComuneCodeAndRegion QueryComuneCodeAndRegion(const QString &comuneName);
    QString QueryComuneCode(const QString &comuneName);
    QString QueryComuneName(const QString &code);
    QString QueryComuneProvince(const QString &code);

    // TAF selections, with the session's account. After a failed load the first three end with
    // the error of their closed table, the last three answer empty; a failed comune lookup ends
    // every one with its error. An empty list of items asks nothing and answers empty.
    QueryOutcome QueryTafByComune(const QString &comuneName);
    QueryOutcome QueryTafByFogliInterval(const QString &comuneName, const QString &fromSheet,
                                         const QString &toSheet);
    QueryOutcome QueryTafByReliabilityInterval(const QString &comuneName, const QString &lower,
                                               const QString &upper);
    QueryOutcome QueryTafByPFFoglio(const QString &comuneName, const QString &pf,
                                    const QString &foglio);
    QueryOutcome QueryTafByFogliList(const QString &sheetItems);
    QueryOutcome QueryTafByPFList(const QString &pfItems);

    // The archive's measured distances between PF of a comune, or only those of one PF when
    // `foglio` and `pf` are given; a failed load ends with the error of its closed table.
    QueryOutcome QueryMeasuredDistances(const QString &comuneName, const QString &foglio = {},
                                        const QString &pf = {});

    // Lists for the selection dialogs, as comma lists.
    QString QueryFogliOfComune(const QString &comuneName);
    QString QueryPFOfComuneFoglio(const QString &comuneName, const QString &foglio);
    QString QueryReliabilitiesOfComune(const QString &comuneName);

    QString QueryTafUpdateDate();
    // A short-lived token that lets the session's account file image requests from a page
    // opened without its password (the deletion window); ends with tavix::Error when the
    // service gives none.
    QString QueryRequestToken();
    // The account is the caller's: a login checks one before it becomes the session's.
    QString QueryUserCheck(const QString &user, const QString &password, const QString &version);
    UpdateInfo QueryUpdateCheck(const QString &user, const QString &password,
                                const QString &version);

    // The point's images, fetched side by side; `arrived` is told of each kind as its download
    // ends (in the order they end), with its local name, whose file is there when it came
    // whole. Ends with TransferCancelled when the user gave the wait up.
    using ImageArrived = std::function<void(ImageKind kind, const QString &localName)>;
    ImageDownload DownloadImages(const QString &code, const QString &sezione, const QString &foglio,
                                 const QString &pf, const ImageArrived &arrived = {});
    // files: one path per image kind, empty for none. An empty answer means success. The
    // session's password goes last, as the part "pwd".
    QString UploadImages(const QString &user, const QString &code, const QString &sezione,
                         const QString &foglio, const QString &pf,
                         const std::array<QString, 4> &files);
    // One POST per entry: "punto", then the session's account as "user" and "pwd".
    void SendPrintedCards(const QString &entries);

    QString QueryAddress() const;
    QString ComuniAddress() const;

private:
    ServiceSession m_session;
};

// Sheet and PF list items taken apart by position, as the list queries send them.
struct ListQueryParts
{
    QString lpf;
    QString lfogli;
    QString lcomuni;
};
ListQueryParts SplitSheetItems(const QStringList &items);
ListQueryParts SplitPFItems(const QStringList &items);

} // namespace tavix
