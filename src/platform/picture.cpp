#include "platform/picture.h"

#include <QPainter>

namespace platform {

Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::setPicture(const QString& source)
{
    source_ = source;
    pixmap_ = QPixmap();
    loaded_ = false;
    fittedArea_ = QSize();
    update();
}

void Picture::paintEvent(QPaintEvent*)
{
    // Loaded when first drawn: decoding is costly, and some windows are never shown.
    if (!loaded_) {
        pixmap_ = QPixmap(source_);
        loaded_ = true;
    }
    if (pixmap_.isNull())
        return;
    // Scaled ahead of drawing: QPainter's own smooth transform samples too few source pixels
    // for a strong reduction such as the 512-pixel icon shown at 50.
    const qreal ratio = devicePixelRatioF();
    const QSize area = size() * ratio;
    if (fittedArea_ != area || fitted_.devicePixelRatio() != ratio) {
        fitted_ = pixmap_.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        fitted_.setDevicePixelRatio(ratio);
        fittedArea_ = area;
    }
    QRectF target(QPointF(), fitted_.deviceIndependentSize());
    target.moveCenter(QRectF(rect()).center());
    QPainter painter(this);
    painter.drawPixmap(target.topLeft().toPoint(), fitted_);
}

} // namespace platform
