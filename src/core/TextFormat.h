// Interface texts mark their arguments with "%s", in order.
#pragma once

#include <QString>
#include <QStringList>

// Text with its "%s" marks filled by Args in order; an argument that holds
// "%s" itself is not filled again.
QString FormatS(QString text, const QStringList& args);
