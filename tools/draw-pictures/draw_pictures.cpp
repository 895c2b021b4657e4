// tolvex-draw-pictures: draws the program's two pictures, the logo (250 x 88) and the icon
// (512 x 512), into the directory given as the only argument. Both show the same mark: a globe
// with an arrow running round it, for "your address, kept up to date".
//
// Usage: tolvex-draw-pictures <output directory>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

namespace {

const QColor kServiceBlue(0x41, 0x8E, 0xE1);
const QColor kDeepBlue(0x1F, 0x5F, 0xB0);
const QColor kAccent(0xFF, 0xB8, 0x30);

QImage TransparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A white globe with blue grid lines, centred at centre.
void DrawGlobe(QPainter& painter, QPointF centre, qreal radius)
{
    const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);

    painter.save();
    QPainterPath clip;
    clip.addEllipse(disc);
    painter.setClipPath(clip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kServiceBlue, radius * 0.09, Qt::SolidLine, Qt::RoundCap));
    // Meridians: the centre line and two ellipses of narrowing width.
    painter.drawLine(QPointF(centre.x(), disc.top()), QPointF(centre.x(), disc.bottom()));
    for (qreal share : {0.45, 0.85}) {
        const qreal halfWidth = radius * share;
        painter.drawEllipse(
            QRectF(centre.x() - halfWidth, disc.top(), 2 * halfWidth, disc.height()));
    }
    // Parallels: the equator and one line either side of it.
    for (qreal share : {-0.5, 0.0, 0.5}) {
        const qreal y = centre.y() + radius * share;
        painter.drawLine(QPointF(disc.left(), y), QPointF(disc.right(), y));
    }
    painter.restore();
}

// An arc with an arrow head at its end, round the globe. Angles in degrees, counter-clockwise
// from three o'clock, as QPainter counts them.
void DrawOrbitArrow(QPainter& painter, QPointF centre, qreal radius, qreal width)
{
    const qreal startAngle = 200;
    const qreal spanAngle = 235;
    const QRectF orbit(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kAccent, width, Qt::SolidLine, Qt::RoundCap));
    QPainterPath arc;
    arc.arcMoveTo(orbit, startAngle);
    arc.arcTo(orbit, startAngle, spanAngle);
    painter.drawPath(arc);

    // The head points along the arc's direction of travel at its end.
    const qreal endAngle = qDegreesToRadians(startAngle + spanAngle);
    const QPointF tip(centre.x() + radius * qCos(endAngle), centre.y() - radius * qSin(endAngle));
    const QPointF along(-qSin(endAngle), -qCos(endAngle)); // tangent, counter-clockwise
    const QPointF across(qCos(endAngle), -qSin(endAngle)); // outward normal
    const qreal headLength = width * 2.6;
    const qreal headHalfWidth = width * 1.7;
    QPolygonF head;
    head << tip + along * headLength << tip + across * headHalfWidth
         << tip - across * headHalfWidth;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kAccent);
    painter.drawPolygon(head);
}

void DrawMark(QPainter& painter, QPointF centre, qreal size)
{
    DrawGlobe(painter, centre, size * 0.34);
    DrawOrbitArrow(painter, centre, size * 0.43, size * 0.055);
}

QImage DrawLogo()
{
    QImage image = TransparentImage(250, 88);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal markSize = 80;
    DrawMark(painter, QPointF(44, 44), markSize);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(44);
    QPainterPath word;
    word.addText(0, 0, font, QStringLiteral("Tolvex"));
    // Fit the word into the room right of the mark, centred on the mark's height.
    const QRectF room(92, 8, 150, 72);
    const QRectF bounds = word.boundingRect();
    const qreal scale = qMin(1.0, room.width() / bounds.width());
    QTransform place;
    place.translate(room.left(), room.center().y());
    place.scale(scale, scale);
    place.translate(-bounds.left(), -bounds.center().y());
    word = place.map(word);

    // A soft shadow keeps the white word readable on lighter backgrounds too.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawPath(word.translated(1.5, 2));
    painter.setBrush(Qt::white);
    painter.drawPath(word);
    return image;
}

QImage DrawIcon()
{
    const int size = 512;
    QImage image = TransparentImage(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF tile(16, 16, size - 32, size - 32);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, kServiceBlue.lighter(118));
    fill.setColorAt(1, kDeepBlue);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 6));
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 104, 104);

    DrawMark(painter, tile.center(), tile.width() * 0.86);
    return image;
}

bool Save(const QImage& image, const QDir& directory, const QString& name)
{
    const QString path = directory.filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Drawing text needs a GUI application, not a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    const bool saved = Save(DrawLogo(), directory, QStringLiteral("Logo.png")) &&
                       Save(DrawIcon(), directory, QStringLiteral("Icon.png"));
    return saved ? 0 : 1;
}
