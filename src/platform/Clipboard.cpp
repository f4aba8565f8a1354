/*
 * Takes the default clipboard snapshot with one Data call per listed format.
 */
#include "platform/Clipboard.h"

namespace vdk {

TClipboardContent TClipboard::ReadAll()
{
    TClipboardContent content;
    for (const QString& format : Formats())
        content.append({format, Data(format)});
    return content;
}

} // namespace vdk
