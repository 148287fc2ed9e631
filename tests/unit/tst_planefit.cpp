#include "core/map/PlaneFit.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace tavix;

Q_DECLARE_METATYPE(std::vector<QPointF>)

class PlaneFitTest : public QObject
{
    Q_OBJECT
private slots:
    // Points moved by a known similarity, some with a little noise: the fit finds it back, and
    // the residuals show the noise.
    void knownShiftAndRotation_data()
    {
        QTest::addColumn<std::vector<QPointF>>("points");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<double>("noise"); // metres added to the last point's x
        const std::vector<QPointF> two{{2310000, 4640000}, {2310400, 4640300}};
        const std::vector<QPointF> four{
            {2310000, 4640000}, {2310400, 4640300}, {2309800, 4640500}, {2310100, 4639700}};
        QTest::newRow("one PF: a translation")
            << std::vector<QPointF>{{2310000, 4640000}} << 0.0 << 1.0 << QPointF(3.2, -1.5) << 0.0;
        QTest::newRow("two PF: shift and rotation")
            << two << 0.05 << 1.0 << QPointF(-2.5, 3.9) << 0.0;
        QTest::newRow("two PF: scale too") << two << -0.02 << 1.00002 << QPointF(4, 0) << 0.0;
        QTest::newRow("four PF, one off by 0.4 m") << four << 0.03 << 1.0 << QPointF(1, 2) << 0.4;
    }
    void knownShiftAndRotation()
    {
        QFETCH(std::vector<QPointF>, points);
        QFETCH(double, degrees);
        QFETCH(double, scale);
        QFETCH(QPointF, shift);
        QFETCH(double, noise);
        const double r = degrees * std::numbers::pi / 180;
        // Rotation about the first point, so that the shift reads in metres on the ground.
        const QPointF pivot = points.front();
        auto move = [&](QPointF p) {
            const QPointF d = p - pivot;
            return pivot + shift +
                   scale * QPointF(std::cos(r) * d.x() - std::sin(r) * d.y(),
                                   std::sin(r) * d.x() + std::cos(r) * d.y());
        };
        std::vector<FitPair> pairs;
        for (const QPointF &p : points)
            pairs.push_back({p, move(p)});
        pairs.back().to.rx() += noise;
        const std::optional<PlaneFit> fit = fitSimilarity(pairs);
        QVERIFY(fit);
        QCOMPARE(fit->residuals.size(), points.size());
        double worst = 0;
        for (double residual : fit->residuals)
            worst = std::max(worst, residual);
        if (noise == 0) {
            QVERIFY2(worst < 1e-4, qPrintable(QString::number(worst)));
            QVERIFY(std::abs(fit->transform.rotationRadians() - r) < 1e-9);
            QVERIFY(std::abs(fit->transform.scale() - scale) < 1e-9);
        } else {
            QVERIFY2(worst > noise / 4 && worst < noise, qPrintable(QString::number(worst)));
        }
        // Anywhere between the points, the fit moves them as the known similarity does.
        const QPointF probe = pivot + QPointF(150, 120);
        const QPointF d = fit->transform.apply(probe) - move(probe);
        QVERIFY(std::hypot(d.x(), d.y()) < std::max(noise, 1e-4));
        const QPointF back = fit->transform.unapply(fit->transform.apply(probe)) - probe;
        QVERIFY(std::hypot(back.x(), back.y()) < 1e-6);
    }

    // Two PF dropped by hand: a datum's correction keeps its small turn; a drop a few pixels
    // off over a short base, which would turn the layer by a degree, leaves the mean shift and
    // shows each PF's residual.
    void localCorrection_data()
    {
        QTest::addColumn<QPointF>("secondTo"); // the first PF goes 3 m east, 1 m north
        QTest::addColumn<bool>("turned");
        QTest::addColumn<double>("residual"); // of each PF
        QTest::newRow("datum-like: 0.05 degrees kept") << QPointF(2.84, 1.26) << true << 0.0;
        QTest::newRow("hand drop: 1 degree, mean shift") << QPointF(3, 6.24) << false << 2.62;
    }
    void localCorrection()
    {
        QFETCH(QPointF, secondTo);
        QFETCH(bool, turned);
        QFETCH(double, residual);
        const QPointF a(2310000, 4640000), b(2310300, 4640000);
        const std::optional<PlaneFit> fit =
            fitLocalCorrection({{a, a + QPointF(3, 1)}, {b, b + secondTo}});
        QVERIFY(fit);
        QCOMPARE(isDatumCorrection(fit->transform), true);
        QCOMPARE(fit->transform.b != 0, turned);
        for (double r : fit->residuals)
            QVERIFY2(std::abs(r - residual) < 0.01, qPrintable(QString::number(r)));
    }

    void degenerateInput_data()
    {
        QTest::addColumn<std::vector<QPointF>>("from");
        QTest::newRow("no pairs") << std::vector<QPointF>{};
        QTest::newRow("the same PF twice") << std::vector<QPointF>{{1, 1}, {1, 1}};
        QTest::newRow("not a number") << std::vector<QPointF>{{std::nan(""), 1}, {2, 2}};
    }
    void degenerateInput()
    {
        QFETCH(std::vector<QPointF>, from);
        std::vector<FitPair> pairs;
        for (const QPointF &p : from)
            pairs.push_back({p, p + QPointF(1, 1)});
        QVERIFY(!fitSimilarity(pairs));
    }
};

QTEST_GUILESS_MAIN(PlaneFitTest)
#include "tst_planefit.moc"
