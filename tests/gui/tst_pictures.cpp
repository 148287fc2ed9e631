/*
 * Checks that the program's drawn pictures render. Every picture named in the action table and the
 * card-button table must give a non-null icon that paints something at 24×24. An empty or unknown
 * name must give a null picture, so ActionIcon keeps its coloured lettered tile. SetButtonPictures
 * must set icons by object name, keep the button captions and pass over rows whose name matches no
 * child. The program icon must provide the 16, 48 and 256 pixel sizes.
 */
#include "ui/card/CardPictures.h"
#include "ui/controls/DrawnPicture.h"
#include "ui/mainwin/ActionIcons.h"
#include "ui/mainwin/MainActions.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace tavix;

class TestPictures : public QObject
{
    Q_OBJECT
private slots:
    // A picture named in a table but missing from data/icons/actions would fall back on the
    // lettered tile unseen.
    void everyNamedPictureIsDrawn_data()
    {
        QTest::addColumn<QString>("picture");
        for (const ActionPictureRow &row : actionPictureRows())
            if (*row.picture)
                QTest::newRow(row.name) << QString::fromLatin1(row.picture);
        for (const ButtonPictureRow &row : cardPictureRows())
            QTest::newRow(row.button) << QString::fromLatin1(row.picture);
    }

    void everyNamedPictureIsDrawn()
    {
        QFETCH(QString, picture);
        const QIcon icon = DrawnPicture(picture);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(24, 24).toImage();
        QCOMPARE(image.size(), QSize(24, 24));
        // The reference is a fresh image of the same size and format, so equality means the pixmap
        // holds nothing painted.
        QVERIFY2(image != QImage(24, 24, image.format()), "nothing drawn");
    }

    void anActionWithoutPictureKeepsItsTile_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("none named") << QString();
        QTest::newRow("named, not drawn") << u"nessuna-figura"_qs;
    }

    void anActionWithoutPictureKeepsItsTile()
    {
        QFETCH(QString, picture);
        QVERIFY(DrawnPicture(picture).isNull());
        const QImage tile = ActionIcon(picture, u"X"_qs, QColor(0xb03030)).pixmap(24).toImage();
        QCOMPARE(tile.size(), QSize(24, 24));
        // Pixel (12, 3) lies near the top edge, away from the letter, so a red component above
        // 0xa0 shows the 0xb03030 fill, whose red is 0xb0.
        QCOMPARE(QColor(tile.pixel(12, 3)).red() > 0xa0, true); // the tile's colour
    }

    void buttonsGetTheirPicturesAndKeepTheirCaptions()
    {
        QDialog window;
        auto *push = new QPushButton(u"&Stampa"_qs, &window);
        push->setObjectName(u"StampaBT"_qs);
        auto *tool = new QToolButton(&window);
        tool->setObjectName(u"Copyrigth_SB"_qs);
        tool->setText(u"&Copyright"_qs);
        const ButtonPictureRow rows[] = {
            {"StampaBT", "stampa"}, {"Copyrigth_SB", "copyright"}, {"NoSuch_BT", "pdf"}};
        SetButtonPictures(&window, rows);
        QVERIFY(!push->icon().isNull());
        QVERIFY(!tool->icon().isNull());
        // The tool button is switched to text beside icon, so its caption still shows next to the
        // new picture.
        QCOMPARE(tool->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(tool->text(), u"&Copyright"_qs);
    }

    void programIconHasTheDesktopSizes()
    {
        const QIcon icon = DrawnProgramIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 48, 256})
            QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
