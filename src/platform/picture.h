#pragma once

#include <QPixmap>
#include <QWidget>

namespace platform {

// A picture fitted into the widget's area with its proportions kept, centred.
class Picture : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
public:
    explicit Picture(QWidget* parent = nullptr);

    QString picture() const { return source_; }
    void setPicture(const QString& source);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString source_;
    QPixmap pixmap_; // loaded from source_ when first drawn
    bool loaded_ = false;
    // The picture scaled for the area it was last painted in, in device pixels: scaling is
    // costly, and a window is painted far more often than resized.
    QPixmap fitted_;
    QSize fittedArea_;
};

} // namespace platform
