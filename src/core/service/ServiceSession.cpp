/*
 * Wraps one HttpTransport together with the account, the print base and the printed cards. Load
 * turns the body of a GET into a ResultTable and decides between showing the error box and
 * throwing; every other request passes straight to the transport.
 */
#include "core/service/ServiceSession.h"

#include "core/service/Error.h"
#include "core/service/Notifier.h"
#include "core/service/PacketReader.h"
#include "core/service/QueryAddress.h"
#include "core/service/TransferWatch.h"

#include <QCoreApplication>

#include <algorithm>

#include <pugixml.hpp>

namespace tavix {

namespace {

// Without copying what may be a large answer.
bool isBlank(const QByteArray &body)
{
    // Bytes up to 0x20 are spaces and control characters; an empty body counts as blank too, since
    // all_of holds on an empty range.
    return std::all_of(body.cbegin(), body.cend(),
                       [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

bool isWellFormedXml(const QByteArray &body)
{
    pugi::xml_document doc;
    // The whole body is parsed only to tell well-formed XML from other text.
    return doc.load_buffer(body.constData(), size_t(body.size())).status == pugi::status_ok;
}

} // namespace

ServiceSession::ServiceSession() = default;

ServiceSession::ServiceSession(HttpTransport::Timeouts timeouts) : m_http(timeouts) {}

void ServiceSession::setAccount(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

ResultTable ServiceSession::Load(const QueryAddress &address)
{
    ResultTable table;
    QByteArray body;
    bool failed = false;
    try {
        body = m_http.get(address.url());
        failed = isBlank(body);
    } catch (const TransferCancelled &) {
        // A cancelled wait is rethrown as it is and never reaches the error box.
        throw; // the user's choice: nothing to tell
    } catch (const Error &) {
        failed = true;
    }
    if (!failed) {
        try {
            // A failed LoadPacket leaves the table closed, and that closed table is what the error
            // path returns.
            table.LoadPacket(body);
            return table;
        } catch (const PacketBoundError &) {
            // A body refused for its size is not parsed again by isWellFormedXml.
            failed = true; // refused for its size: no second parse
        } catch (const Error &) {
            if (isWellFormedXml(body))
                throw; // XML, but not a data packet: the caller's error
            failed = true;
        }
    }
    body = QByteArray(); // the box waits for the user: not with the answer held
    notifyError(QCoreApplication::translate("tavix", "Errore"),
                QCoreApplication::translate("tavix", "Interrogazione fallita"));
    return table;
}

QByteArray ServiceSession::Get(const QUrl &url)
{
    return m_http.get(url);
}

bool ServiceSession::Download(const QString &address, const QString &localFile, qint64 maxBytes)
{
    return m_http.download(QUrl(address), localFile, maxBytes);
}

void ServiceSession::DownloadAll(const std::vector<HttpTransport::FileRequest> &files,
                                 const std::function<void(std::size_t, bool)> &arrived)
{
    m_http.downloadAll(files, arrived);
}

QString ServiceSession::Post(const QString &address, const MultipartForm &form)
{
    return m_http.post(QUrl(address), form);
}

QString ServiceSession::PostPage(const QString &address, const MultipartForm &form)
{
    return m_http.postPage(QUrl(address), form);
}

} // namespace tavix
