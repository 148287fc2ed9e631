// Images are served only at the signed, expiring addresses of download_img answers: any change
// to the expiry, the signature or the path, or a path that leaves its folder, is refused.
#include "pages/ImageTokens.h"
#include "storage/SqliteDatabase.h"

#include <QRegularExpression>
#include <QTest>

using namespace tafserver;

namespace {

constexpr std::string_view kStored = "immagini/H501/0120/01_altim.png";

struct SignedParts
{
    std::string expiry, signature, rest;
};

// The parts the service's route takes from an address; empty when the route does not match.
SignedParts routeParts(const std::string &path)
{
    // Qt's expression rather than std::regex, whose inlined copies g++ 12 under the sanitizers
    // wrongly reports as read uninitialised.
    static const QRegularExpression route(
        QRegularExpression::anchoredPattern(QString::fromLatin1(kSignedImageRoute)));
    const QRegularExpressionMatch match = route.match(QString::fromStdString(path));
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toStdString(), match.captured(2).toStdString(),
            match.captured(3).toStdString()};
}

// The parts of a signed address taken apart by hand, whatever its path holds.
SignedParts tokenParts(const std::string &path)
{
    constexpr std::string_view folder = "immagini/";
    const std::size_t slash = path.find('/', folder.size());
    const std::size_t dash = path.find('-', folder.size());
    if (path.rfind(folder, 0) != 0 || slash == std::string::npos || dash > slash)
        return {};
    return {path.substr(folder.size(), dash - folder.size()),
            path.substr(dash + 1, slash - dash - 1), path.substr(slash + 1)};
}

} // namespace

class TestImageTokens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_db.createSchema();
        configureImageTokens(m_db, std::chrono::seconds(600));
    }

    void signedAddressesOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("served");
        QTest::newRow("as signed") << "" << true;
        QTest::newRow("signature changed") << "signature" << false;
        QTest::newRow("expiry moved later") << "expiry" << false;
        QTest::newRow("another image of the point") << "rest" << false;
        QTest::newRow("signature cut short") << "short" << false;
    }
    void signedAddressesOnly()
    {
        QFETCH(QString, change);
        QFETCH(bool, served);
        const std::string address = "/" + signedImagePath(kStored);
        SignedParts parts = routeParts(address);
        QVERIFY2(!parts.signature.empty(), address.c_str());

        if (change == QLatin1String("signature")) {
            parts.signature.back() = parts.signature.back() == '0' ? '1' : '0';
        } else if (change == QLatin1String("expiry")) {
            parts.expiry = std::to_string(std::stoll(parts.expiry) + 1);
        } else if (change == QLatin1String("rest")) {
            parts.rest = "H501/0120/01_planim.png";
        } else if (change == QLatin1String("short")) {
            parts.signature.pop_back();
        }
        const auto stored = verifiedImagePath(parts.expiry, parts.signature, parts.rest);
        QCOMPARE(stored.has_value(), served);
        if (served)
            QCOMPARE(*stored, std::string(kStored));
    }

    // Even a correct signature does not take a path out of the images' folder.
    void pathStaysInTheFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("served");
        QTest::newRow("plain path") << "immagini/H501/0120/01_altim.png" << true;
        QTest::newRow("parent folder") << "immagini/H501/../../deploy/demo-release.key" << false;
        QTest::newRow("current folder") << "immagini/./H501/0120/01_altim.png" << false;
        QTest::newRow("empty piece") << "immagini/H501//0120/01_altim.png" << false;
    }
    void pathStaysInTheFolder()
    {
        QFETCH(QString, stored);
        QFETCH(bool, served);
        const SignedParts parts = tokenParts(signedImagePath(stored.toStdString()));
        QVERIFY(!parts.signature.empty());
        QCOMPARE(verifiedImagePath(parts.expiry, parts.signature, parts.rest).has_value(), served);
    }

    void expiredAddress()
    {
        configureImageTokens(m_db, std::chrono::seconds(-5));
        const SignedParts parts = routeParts("/" + signedImagePath(kStored));
        configureImageTokens(m_db, std::chrono::seconds(600));
        QVERIFY(!parts.signature.empty());
        QVERIFY(!verifiedImagePath(parts.expiry, parts.signature, parts.rest));
    }

    // The key is kept in the database: a restart, or another process serving the same
    // database, accepts the addresses already given out; another archive does not.
    void keyOfTheDatabase()
    {
        const SignedParts parts = routeParts("/" + signedImagePath(kStored));
        configureImageTokens(m_db, std::chrono::seconds(600));
        QVERIFY(verifiedImagePath(parts.expiry, parts.signature, parts.rest));

        SqliteDatabase other(":memory:");
        other.createSchema();
        configureImageTokens(other, std::chrono::seconds(600));
        const bool servedByOther =
            verifiedImagePath(parts.expiry, parts.signature, parts.rest).has_value();
        configureImageTokens(m_db, std::chrono::seconds(600));
        QVERIFY(!servedByOther);
    }

    void otherFilesUnsigned()
    {
        QCOMPARE(signedImagePath("aggiornamenti/tavix-0.2.0.exe"),
                 std::string("aggiornamenti/tavix-0.2.0.exe"));
    }

private:
    SqliteDatabase m_db{":memory:"};
};

QTEST_GUILESS_MAIN(TestImageTokens)
#include "tst_imagetokens.moc"
