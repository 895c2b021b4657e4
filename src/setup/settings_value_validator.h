#pragma once

#include <QValidator>

// For an edit whose text is stored as one value of the settings file: the characters that would
// break the value's line (CR, LF, NUL) are removed from what is typed or pasted, so pasting
// "name" with a trailing line break gives "name".
class SettingsValueValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
};
