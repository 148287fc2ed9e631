// The client against the real service through a simulated line, with the demo archive: the
// connections a selection and a card use, and a selection given up in the middle of its
// compressed answer.
#include "DemoPoint.h"
#include "LinkSimulator.h"
#include "RecordingNotifier.h"
#include "TafServerProcess.h"

#include "core/service/DMTAFQueryPhp.h"
#include "core/service/Error.h"
#include "core/service/ServiceConstants.h"
#include "core/service/TransferWatch.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace tavix;

class TestLinkE2E : public QObject
{
    Q_OBJECT

    TafServerProcess server;

    std::unique_ptr<TDM_Data> demoData()
    {
        auto data = std::make_unique<TDM_Data>();
        data->session().setAccount(QString::fromUtf8(TafServerProcess::kDemoUser),
                                   QString::fromUtf8(TafServerProcess::kDemoPassword));
        return data;
    }
    void through(const LinkSimulator &link)
    {
        setServiceBaseOverride(QStringLiteral("http://127.0.0.1:%1/").arg(link.port()));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.startDemo(&error), qPrintable(error));
    }
    void cleanupTestCase() { setServiceBaseOverride(QString()); }

    // The comune's lookup, then its query, on the connection the lookup opened.
    void aSelectionKeepsOneConnection()
    {
        LinkSimulator link({10, 1'000'000}, quint16(server.port()));
        through(link);
        const auto data = demoData();
        QVERIFY(data->QueryTafByComune(QStringLiteral("ROMA")).takeRows().recordCount() > 0);
        QCOMPARE(link.connections(), 1);
    }

    // The image list, then the four images side by side: no more than four connections, the
    // list's one among them; every kind told as it came, its file whole.
    void aCardFetchesItsImagesSideBySide()
    {
        const DemoPoint point = pointWithFourImages(server.databasePath());
        QVERIFY(!point.pf.isEmpty());
        LinkSimulator link({10, 1'000'000}, quint16(server.port()));
        through(link);
        const auto data = demoData();
        QList<ImageKind> told;
        const auto got = data->DownloadImages(point.codice, point.sezione, point.foglio, point.pf,
                                              [&](ImageKind kind, const QString &localName) {
                                                  told << kind;
                                                  QVERIFY(QFile::exists(localName));
                                              });
        QCOMPARE(told.size(), 4);
        QVERIFY2(link.connections() <= 4, qPrintable(QString::number(link.connections())));
        for (const QString &file : got.localNames) {
            QVERIFY(QFile::exists(file));
            QFile::remove(file);
        }
    }

    // Given up at its first bytes, a whole comune's compressed answer stops coming: the
    // selection answers a cancel, no rows and no "Interrogazione fallita".
    void aSelectionGivenUpMidAnswerEndsQuietly()
    {
        LinkSimulator link({5, 32 * 1024}, quint16(server.port()));
        through(link);
        const auto data = demoData();
        TransferWatch watch(QStringLiteral("Selezione"));
        qint64 total = 0;
        connect(&watch, &TransferWatch::progressed, this, [&](qint64 received, qint64 length) {
            if (length > 10'000) { // the query's answer, not the lookup's
                total = length;
                if (received > 0)
                    watch.cancel();
            }
        });
        RecordingNotifier notes;
        QueryOutcome outcome = data->QueryTafByComune(QStringLiteral("ROMA"));
        QVERIFY(outcome.cancelled);
        QVERIFY_THROWS_EXCEPTION(TransferCancelled, outcome.takeRows());
        QVERIFY(notes.messages.isEmpty());
        QVERIFY(total > 0);
        QVERIFY2(link.bytesDown() < total, qPrintable(QString::number(link.bytesDown())));
    }
};

QTEST_GUILESS_MAIN(TestLinkE2E)
#include "tst_link_e2e.moc"
