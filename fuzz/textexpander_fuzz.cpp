// Feeds arbitrary bytes to the TextExpander snippet-file reader, then writes
// what it read and reads that again. Any crash, sanitizer report or hang is a
// fault; so is a file of our own that does not read back to the same groups
// and snippets.
#include "storage/TextExpanderFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<vdkte::TTEDocument> doc = vdkte::ReadTextExpanderDocument(bytes);
    if (!doc)
        return 0;
    (void)vdkte::PlaceSnippets(*doc);
    const std::optional<vdkte::TTEDocument> again = vdkte::ReadTextExpanderDocument(vdkte::WriteTextExpanderDocument(*doc));
    if (!again || again->Groups.size() != doc->Groups.size() || again->Snippets.size() != doc->Snippets.size())
        __builtin_trap();
    for (qsizetype i = 0; i < doc->Snippets.size(); ++i)
        if (again->Snippets[i].Uuid != doc->Snippets[i].Uuid || again->Snippets[i].Desc != doc->Snippets[i].Desc)
            __builtin_trap();
    return 0;
}
