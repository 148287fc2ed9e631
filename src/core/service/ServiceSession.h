#pragma once

#include "core/service/HttpTransport.h"
#include "core/service/ResultTable.h"

#include <QString>
#include <QStringList>

namespace tavix {

class MultipartForm;
class QueryAddress;

// The program's one conversation with the archive service: the HTTP transport, the account the
// requests carry, the base address of the print pages and the cards printed in this run. Every
// request of the program goes through it, one at a time on the UI thread.
class ServiceSession
{
public:
    ServiceSession();
    explicit ServiceSession(HttpTransport::Timeouts timeouts);
    ServiceSession(const ServiceSession &) = delete;
    ServiceSession &operator=(const ServiceSession &) = delete;

    // The account: the stored one, put here by the access gate; tavix-cli sets its own.
    void setAccount(const QString &user, const QString &password);
    const QString &user() const { return m_user; }
    const QString &password() const { return m_password; }

    // The print pages' base address, ending with "/"; empty until the main window is shown.
    void setPrintBase(const QString &address) { m_printBase = address; }
    const QString &printBase() const { return m_printBase; }

    // One entry per card printed in this run, reported to the service when the program ends.
    void recordPrintedCard(const QString &entry) { m_printedCards << entry; }
    const QStringList &printedCards() const { return m_printedCards; }

    // A query's answer as a table. A failed request, or an answer that is not a data packet,
    // shows "Interrogazione fallita" and gives a closed table; well-formed XML that is not a
    // packet throws tavix::Error instead (the caller asked the wrong page), without the box,
    // and a wait the user gave up throws TransferCancelled.
    ResultTable Load(const QueryAddress &address);
    // The body of a GET; throws tavix::Error on any failure.
    QByteArray Get(const QUrl &url);
    // Into a local file, replaced only when the whole body arrived; whether it did.
    // maxBytes < 0: the transport's download limit (an image).
    bool Download(const QString &address, const QString &localFile, qint64 maxBytes = -1);
    // Several files side by side: HttpTransport::downloadAll.
    void DownloadAll(const std::vector<HttpTransport::FileRequest> &files,
                     const std::function<void(std::size_t index, bool whole)> &arrived);
    // One multipart POST: HttpTransport::post and postPage.
    QString Post(const QString &address, const MultipartForm &form);
    QString PostPage(const QString &address, const MultipartForm &form);

private:
    HttpTransport m_http;
    QString m_user;
    QString m_password;
    QString m_printBase;
    QStringList m_printedCards;
};

} // namespace tavix
