#pragma once

#include <QString>

class QLabel;

namespace platform {

// Shows text in a label, in the size its layout gives as long as the text fits the label's
// width, otherwise in the largest smaller size that fits, down to a smallest readable size (the
// text is cut beyond that). The size goes into the label's own style sheet, where the layout puts
// it too, so that sheet must be a list of declarations. The label's size does not change.
void SetTextShrunkToFit(QLabel& label, const QString& text);

} // namespace platform
