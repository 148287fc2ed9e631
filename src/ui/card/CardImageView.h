#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// Shows one image scaled to fit, keeping its proportions, centred on the window background;
// cleared, it shows the background alone.
class CardImageView : public QWidget
{
    Q_OBJECT
public:
    explicit CardImageView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void clear();
    bool hasImage() const { return !m_image.isNull(); }
    const QImage &image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled; // the image at the size last painted
};
