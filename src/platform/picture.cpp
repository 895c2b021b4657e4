#include "platform/picture.h"

#include <QPainter>

namespace platform {

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::setPicture(const QString& source)
{
    source_ = source;
    pixmap_ = QPixmap(source);
    update();
}

void Picture::paintEvent(QPaintEvent*)
{
    if (pixmap_.isNull()) {
        return;
    }
    // Scaled ahead of drawing: QPainter's own smooth transform samples too few source pixels
    // for a strong reduction such as the 512-pixel icon shown at 50.
    const qreal ratio = devicePixelRatioF();
    QPixmap fitted = pixmap_.scaled(size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    QRectF target(QPointF(), fitted.deviceIndependentSize());
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.drawPixmap(target.topLeft().toPoint(), fitted);
}

} // namespace platform
