/*
 * Sends a card print to the service as a multipart post carrying the session's account and the
 * packed fields. It then fetches the stored document with the same account, either as bytes or
 * into the run's temporary folder. SendCardPrint reports every failure as returned text, while the
 * fetch functions throw.
 */
#include "core/card/CardPrintRequest.h"

#include "core/card/CardPrintData.h"
#include "core/service/Error.h"
#include "core/service/HttpTransport.h"
#include "core/service/MultipartForm.h"
#include "core/service/QueryAddress.h"
#include "core/service/ServiceSession.h"
#include "core/service/TempFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

namespace tavix {

QString SendCardPrint(ServiceSession &session, const CardPrintFields &fields)
{
    const QString failed =
        QCoreApplication::translate("tavix", "Stampa della scheda non riuscita: %1");
    MultipartForm form;
    form.addText(QStringLiteral("user"), session.user());
    form.addText(QStringLiteral("pwd"), session.password());
    form.addText(QStringLiteral("DatiFronte"), fields.datiFronte);
    if (fields.sendRetro)
        form.addText(QStringLiteral("DatiRetro"), fields.datiRetro);
    QString answer;
    try {
        answer = session.Post(session.printBase() + fields.page, form);
    } catch (const Error &e) {
        // A request error is folded into the same message format instead of being thrown.
        return failed.arg(e.text());
    }
    // A post that timed out comes back as the transport's marker answer, not as an exception, so
    // it is compared here.
    if (answer == HttpTransport::kPostTimeoutAnswer)
        return failed.arg(
            QCoreApplication::translate("tavix", "il servizio di stampa non ha risposto in tempo"));
    // The service's own message; a page that answered with a whole document is not shown whole.
    constexpr qsizetype kShown = 1000;
    // Example: a 1500-character answer gives its first 1000 characters plus "...". An empty answer
    // means success.
    return answer.size() > kShown ? answer.left(kShown) + QStringLiteral("...") : answer;
}

QByteArray FetchPrintedCardBytes(ServiceSession &session, const QString &documentName)
{
    QueryAddress address(session.printBase() + QStringLiteral("scheda.php"),
                         QStringLiteral("scheda_stampata"));
    address.add(QStringLiteral("documento"), documentName)
        .add(QStringLiteral("user"), session.user())
        .add(QStringLiteral("pwd"), session.password());
    return session.Get(address.url());
}

QString FetchPrintedCard(ServiceSession &session, const QString &documentName)
{
    const QByteArray document = FetchPrintedCardBytes(session, documentName);
    // The name is the print's own (letters, digits, "_", "-"), never a path.
    const QString local = TempFolder() + QFileInfo(documentName).fileName();
    // QSaveFile leaves no half-written file at the local path when the write or the commit fails.
    QSaveFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size() ||
        !file.commit())
        throw Error(
            QCoreApplication::translate("tavix", "Impossibile scrivere il file: %1").arg(local));
    return local;
}

} // namespace tavix
