#include "fitted_label_text.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>

namespace platform {

namespace {
const char* const LayoutStyleSheetProperty = "layoutStyleSheet";
const char* const LayoutPixelSizeProperty = "layoutPixelSize";
const char* const FittedWidthProperty = "fittedWidth";
constexpr int SmallestPixelSize = 8;
// Even at the smallest size no longer text fits a label of a window, so it is not measured: an
// answer body may be megabytes long.
constexpr qsizetype LongestFittingText = 256;

int FittingPixelSize(QFont font, const QString& text, qreal width, int layoutSize)
{
    if (text.size() > LongestFittingText)
        return SmallestPixelSize;
    for (int size = layoutSize; size > SmallestPixelSize; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).size(0, text).width() <= width)
            return size;
    }
    return SmallestPixelSize;
}
} // namespace

void SetTextShrunkToFit(QLabel& label, const QString& text)
{
    if (!label.property(LayoutPixelSizeProperty).isValid()) {
        // The layout's own size, as its style sheet sets it once the label is polished.
        label.ensurePolished();
        label.setProperty(LayoutStyleSheetProperty, label.styleSheet());
        label.setProperty(LayoutPixelSizeProperty, QFontInfo(label.font()).pixelSize());
    }
    const int width = label.contentsRect().width() - 2 * label.margin();
    // Measuring is costly and the address shown rarely changes: the same text in the same width
    // keeps its size.
    if (label.text() == text && label.property(FittedWidthProperty).toInt() == width)
        return;
    label.setProperty(FittedWidthProperty, width);

    const QString layoutStyleSheet = label.property(LayoutStyleSheetProperty).toString();
    const int layoutSize = label.property(LayoutPixelSizeProperty).toInt();
    const int size = FittingPixelSize(label.font(), text, width, layoutSize);
    // A style sheet's font size wins over the widget's font, so the smaller size goes there too.
    const QString styleSheet =
        size == layoutSize ? layoutStyleSheet
                           : layoutStyleSheet + QStringLiteral("\nfont-size: %1px;").arg(size);
    if (label.styleSheet() != styleSheet)
        label.setStyleSheet(styleSheet);
    label.setText(text);
}

} // namespace platform
