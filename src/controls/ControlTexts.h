// Interface texts for the controls, by number from the text table.
#pragma once

#include "lang/LangTexts.h"

#include <QString>

namespace vdkctl {

// The translated text with that number; empty when the table has none.
inline QString TranslateStr(int number)
{
    return vdklang::Text(number);
}

// The caption part of a text: what stands before any "{HINT}" part.
inline QString GetCaption(int number)
{
    const QString text = TranslateStr(number);
    const auto hint = text.indexOf(QLatin1String("{HINT}"));
    return hint < 0 ? text : text.left(hint);
}

} // namespace vdkctl
