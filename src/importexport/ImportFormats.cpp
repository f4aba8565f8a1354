/*
 * Maps lower-cased extensions to readers that callers register, and tells the program's own phrase
 * files from foreign formats, whose test also consults that map.
 */
#include "importexport/ImportFormats.h"

// An extension added again gets the new reader in place of the old.
void TImportFormats::Add(const QStringList& extensions, TImportReader reader)
{
    for (const QString& extension : extensions)
        fReaders.insert(extension.toLower(), reader);
}

// The pointer leads into the hash, so don't keep it across a later Add, which may move the
// entries.
const TImportReader* TImportFormats::Find(const QString& extension) const
{
    auto it = fReaders.constFind(extension.toLower());
    return it == fReaders.constEnd() ? nullptr : &it.value();
}

QStringList TImportFormats::Extensions() const
{
    QStringList list = fReaders.keys();
    // QHash yields its keys in no fixed order.
    list.sort();
    return list;
}

bool IsPhraseFileExt(const QString& extension)
{
    const QString e = extension.toLower();
    return e == u".vkp" || e == u".vk3" || e == u".atx" || e == u".xml";
}

bool IsForeignImportExt(const QString& extension, const TImportFormats& formats)
{
    // Only kinds with a reader: a kind without one would be handed back and
    // forth between the import and the file-content handling.
    static const QStringList foreign = {QStringLiteral(".gtx"),   QStringLiteral(".textexpander"),
                                        QStringLiteral(".texter"), QStringLiteral(".ahk"),
                                        QStringLiteral(".da"),    QStringLiteral(".dat"),
                                        QStringLiteral(".glo"),   QStringLiteral(".spf")};
    // A reader added for an extension outside the list still gives false here.
    return foreign.contains(extension.toLower()) && formats.Knows(extension);
}
