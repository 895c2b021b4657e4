#pragma once

#include <QStringView>

// Whether the service's answer to an update reports success: it holds the word "OK", in capitals,
// with no letter or digit touching it on either side ("Update OK" does, "NOTOK" and "OKAY" do
// not).
bool AnswerReportsSuccess(QStringView answer);
