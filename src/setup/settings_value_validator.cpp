#include "settings_value_validator.h"

#include "shared/settings_store.h"

#include <algorithm>

QValidator::State SettingsValueValidator::validate(QString& input, int& position) const
{
    // The cursor keeps its place relative to the characters that stay.
    const qsizetype before = std::min<qsizetype>(position, input.size());
    position -= int(std::count_if(input.cbegin(), input.cbegin() + before, EndsSettingsLine));
    input.removeIf(EndsSettingsLine);
    return Acceptable;
}
