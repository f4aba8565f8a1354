// Interface texts for the controls, by number, through the program's translator.
#pragma once

#include "core/Translator.h"

#include <QString>

namespace vdkctl {

// The translated text with that number; empty when there is none.
inline QString TranslateStr(int number)
{
    return Translator().TranslateStr(number);
}

// The caption part of a text: what stands before any "{HINT}" part.
inline QString GetCaption(int number)
{
    return Translator().GetCaption(number);
}

} // namespace vdkctl
