/*
 * Checks TafGridModel over a ResultTable of forty generated rows. Before every test the table is
 * unfiltered, reloaded, given its grid layout and wrapped in a new model. The model reads the
 * table directly, so after a table change a test calls reload() before expecting new counts, and
 * between the two the model must return nothing. The checks cover which columns show and their
 * titles, display versus raw roles, filtering, reads from a stale model, and a row's round trip
 * through MIME data.
 */
#include "PacketBuilder.h"

#include "core/grid/GridLayout.h"
#include "core/grid/TafGridModel.h"
#include "core/service/ResultTable.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QTest>

#include <memory>

using tavix::ResultTable;
using tavix::TafGridModel;

namespace {

// Seven fields, but the layout shows only five of them: Provincia and XqYq are hidden.
const QList<PacketField> Fields = {
    {"Provincia", "string", 2}, {"Comune", "string", 5}, {"PF", "string", 2}, {"XCassini", "r8"},
    {"NordGauss", "r8"},        {"Extra", "r8"},         {"XqYq", "r8"},
};

// Row i: PF i, XCassini 1000 + i/8, Gauss null on even rows, XqYq 10 * i.
QByteArray fortyRows()
{
    // For row i: PF is i, XCassini is 1000 + i/8 written with three decimals, Extra is 100 and
    // XqYq is 10·i. Row 4, for example, has XCassini 1000.500 and XqYq 40.
    QList<QByteArray> rows;
    for (int i = 0; i < 40; ++i) {
        QByteArray row = "Provincia=\"RM\" Comune=\"H501\" PF=\"" + QByteArray::number(i) +
                         "\" XCassini=\"" + QByteArray::number(1000 + i / 8.0, 'f', 3) +
                         "\" Extra=\"100\" XqYq=\"" + QByteArray::number(10 * i) + "\"";
        // Only odd rows get NordGauss, so even rows hold null there.
        if (i % 2)
            row += " NordGauss=\"4990000.25\"";
        rows << row;
    }
    return buildPacket(Fields, rows);
}

} // namespace

class TestTafGridModel : public QObject
{
    Q_OBJECT
private:
    ResultTable table;
    std::unique_ptr<TafGridModel> model;

    // Finds a column by its visible title, returning -1 when it is not shown.
    int column(const char *title) const
    {
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String(title))
                return c;
        return -1;
    }
    QVariant cell(int row, const char *title, int role = Qt::DisplayRole) const
    {
        return model->data(model->index(row, column(title)), role);
    }

private slots:
    void init()
    {
        // The filter is cleared before the reload so every test starts from all forty rows.
        table.setFiltered(false);
        table.setFilter(QString());
        table.LoadPacket(fortyRows());
        // The layout must be applied before the model is built, since the model takes its columns,
        // titles and widths from it.
        tavix::ApplyGridLayout(table);
        model = std::make_unique<TafGridModel>(table);
    }

    void passesTheModelTesterThroughChanges()
    {
        // The tester watches every signal the model emits across a filter change and then an empty
        // load, each followed by reload().
        QAbstractItemModelTester tester(model.get(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.setFilter(QStringLiteral("XqYq<30.00"));
        table.setFiltered(true);
        model->reload();
        // An empty packet leaves no fields, so the reloaded model has zero rows and zero columns.
        table.LoadPacket(QByteArray());
        model->reload();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->columnCount(), 0);
    }

    void visibleColumnsWithTitles()
    {
        QStringList titles;
        for (int c = 0; c < model->columnCount(); ++c)
            titles << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles.join(u','), QStringLiteral("Comune,PF,X Cassini,Nord Gauss,Extra"));
        QCOMPARE(model->rowCount(), 40);
        // Comune is visible yet has width 0, while PF is 30 wide.
        QCOMPARE(model->columnWidth(column("PF")), 30);
        QCOMPARE(model->columnWidth(column("Comune")), 0);
    }

    void displayAndRawValues()
    {
        // XCassini is shown with three decimals: row 3 is 1000 + 3/8 = 1000.375.
        QCOMPARE(cell(3, "X Cassini").toString(), QStringLiteral("1000.375"));
        QCOMPARE(cell(4, "X Cassini").toString(), QStringLiteral("1000.500"));
        // The raw role gives the number itself, 1000.5, not its display text.
        QCOMPARE(cell(4, "X Cassini", TafGridModel::RawValueRole), QVariant(1000.5));
        QCOMPARE(cell(1, "Nord Gauss").toString(), QStringLiteral("4990000.250"));
        QCOMPARE(cell(0, "Nord Gauss").toString(), QString());
        // A null cell shows as empty text and yields an invalid raw value.
        QVERIFY(!cell(0, "Nord Gauss", TafGridModel::RawValueRole).isValid());
        QCOMPARE(cell(0, "Extra").toString(), QStringLiteral("100")); // no format: the table's text
        // PF stays a string in the raw role, even though its text is a number.
        QCOMPARE(cell(7, "PF", TafGridModel::RawValueRole), QVariant(QStringLiteral("7")));
        QCOMPARE(cell(7, "PF", TafGridModel::RawValueRole).typeId(), QMetaType::QString);
        // PF carries a tooltip and X Cassini does not.
        QCOMPARE(cell(7, "PF", Qt::ToolTipRole).toString(), QStringLiteral("7"));
        QVERIFY(!cell(4, "X Cassini", Qt::ToolTipRole).isValid());
    }

    void filterLeavesThreeOfForty()
    {
        // XqYq below 25 keeps rows 0, 1 and 2 (values 0, 10, 20), so the third shown row is PF 2.
        table.setFilter(QStringLiteral("XqYq<25.00"));
        table.setFiltered(true);
        model->reload();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(cell(2, "PF").toString(), QStringLiteral("2"));
    }

    // A view may paint between a change of the table and the reload that follows.
    void staleModelReadsNothing()
    {
        // The table is emptied without a reload. The model still reports 40 rows, but every read
        // must come back invalid or 0 instead of touching missing data.
        table.LoadPacket(QByteArray());
        QVERIFY(!cell(39, "PF").isValid());
        QVERIFY(!model->headerData(0, Qt::Horizontal).isValid());
        QCOMPARE(model->columnWidth(1), 0);
    }

    void rowRoundTripsThroughMime()
    {
        // The caller owns the returned object, which is freed here by unique_ptr.
        const std::unique_ptr<QMimeData> mime(model->rowMimeData(4));
        QVERIFY(mime);
        QVERIFY(mime->hasFormat(QLatin1String(TafGridModel::RowMimeType)));
        const QMap<QString, QString> row = TafGridModel::rowFromMime(mime.get());
        // All seven fields travel, hidden ones included, keyed by field name.
        QCOMPARE(row.size(), Fields.size());
        // The value travels as plain number text, not as the three-decimal display.
        QCOMPARE(row.value(QStringLiteral("XCassini")), QStringLiteral("1000.5")); // plain text
        QCOMPARE(row.value(QStringLiteral("NordGauss")), QString());
        QCOMPARE(row.value(QStringLiteral("XqYq")), QStringLiteral("40"));
        QCOMPARE(row.value(QStringLiteral("Provincia")), QStringLiteral("RM"));

        // Row 40 is one past the last row, so there is no data.
        QVERIFY(!model->rowMimeData(40));
        QMimeData foreign;
        foreign.setText(QStringLiteral("XCassini=1"));
        // Text that merely looks like a field is ignored, because only the model's own MIME type
        // is read.
        QVERIFY(TafGridModel::rowFromMime(&foreign).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTafGridModel)
#include "tst_tafgridmodel.moc"
