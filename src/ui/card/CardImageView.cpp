/*
 * Paints one image scaled to fit with its proportions kept, centred on the window colour. The
 * scaled pixmap is a cache: a new image or a resize drops it, and the next paint rebuilds it.
 */
#include "ui/card/CardImageView.h"

#include <QPainter>

CardImageView::CardImageView(QWidget *parent) : QWidget(parent)
{
    // The paint fills the whole rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CardImageView::setImage(const QImage &image)
{
    m_image = image;
    m_scaled = QPixmap();
    update();
}

void CardImageView::clear()
{
    setImage(QImage());
}

void CardImageView::resizeEvent(QResizeEvent *event)
{
    m_scaled = QPixmap();
    QWidget::resizeEvent(event);
}

void CardImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (m_image.isNull())
        return;
    if (m_scaled.isNull()) {
        // For example, an 800×600 image in a 400×400 widget fits to 400×300 and is drawn at y =
        // (400 − 300) / 2 = 50.
        const QSize fit = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        m_scaled = QPixmap::fromImage(
            m_image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    p.drawPixmap((width() - m_scaled.width()) / 2, (height() - m_scaled.height()) / 2, m_scaled);
}
