/*
 * Makes a phrase file's top folder node answer for the whole file: most overrides pass the
 * question to the file object, and the rest wrap the plain folder behaviour with file steps. The
 * node holds its file twice, as an owning pointer and as a raw one used for every call. One
 * constructor sets both at once; the other leaves them null until AdoptFile runs, and the
 * forwarding methods dereference the raw pointer without a check.
 */
#include "storage/PhraseFileRoot.h"

#include "core/PhraseXMLWriter.h"
#include "core/Translator.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"

#include <QFile>
#include <QIODevice>

TPhraseFileRoot::TPhraseFileRoot(TCustomVdkFile& file, TVdkDataType dataType, TCustomVdkData* pMain,
                                 TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : TCustomVdkFolder(dataType, pMain, nullptr, pData, nDesc, nOwner), fFile(&file), fOwnedFile(&file)
{
}

TPhraseFileRoot::TPhraseFileRoot(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData*,
                                 TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : TCustomVdkFolder(dataType, pMain, nullptr, pData, nDesc, nOwner), fFile(nullptr)
{
}

// Defaulted here, not in the header, because freeing the owned file needs its complete type, which
// the header only declares.
TPhraseFileRoot::~TPhraseFileRoot() = default;

void TPhraseFileRoot::AdoptFile(std::unique_ptr<TCustomVdkFile> file)
{
    // Taken before the move, which leaves the parameter empty.
    fFile = file.get();
    fOwnedFile = std::move(file);
}

IRootedFile& TPhraseFileRoot::Rooted() const
{
    return *fFile;
}

void TPhraseFileRoot::SetLoading(bool value)
{
    Rooted().SetLoading(value);
}

TPhraseFileSide* TPhraseFileRoot::AsFileSide()
{
    return fFile;
}

void TPhraseFileRoot::BeforeDestroy()
{
    // Runs while the tree is still whole, since saving pending changes needs its nodes.
    Rooted().PrepareDestroy();
    TCustomVdkFolder::BeforeDestroy();
}

QString TPhraseFileRoot::DefaultDescription() const
{
    return fFile->IsLibraryRoot() ? TCustomVdkFolder::DefaultDescription() : Translator().TranslateStr(2976);
}

QString TPhraseFileRoot::GetDataPath(const QString& delimiter) const
{
    const QString nodePath = TCustomVdkFolder::GetDataPath(delimiter);
    const QString file = fFile->GetCurrentFile(true);
    // A carriage return parts file from node path: file F and node path A give F, return, A.
    return nodePath.isEmpty() ? file : file + QLatin1Char('\r') + nodePath;
}

QString TPhraseFileRoot::GenXMLNode(bool IncludePermissions)
{
    return fFile->GenListElement(IncludePermissions);
}

void TPhraseFileRoot::SaveToStream(QIODevice& stream, bool)
{
    const QString text = GenXMLNode(true);
    if (!text.isEmpty())
        stream.write(EncodeMainEntry(text).mid(2));
}

void TPhraseFileRoot::OnDataTag(const QString& TagName, const QString& TagText)
{
    // The file gets each tag first; one it does not accept falls through to the folder.
    if (!fFile->ReadFileElement(TagName, TagText))
        TCustomVdkFolder::OnDataTag(TagName, TagText);
}

void TPhraseFileRoot::Clear()
{
    fFile->LogMessage(QStringLiteral("Clear, count = %1").arg(Count()), 0);
    if (fIsClearing)
        fFile->LogMessage(QStringLiteral("Warning: Clear procedure is already being running"), 0);
    if (fFile->IsSaving())
        fFile->LogMessage(QStringLiteral("Warning: Clear on Save!"), 0);
    // The earlier value is restored on both exits, so a nested Clear does not end the outer one's
    // clearing state.
    const bool wasClearing = fIsClearing;
    fIsClearing = true;
    try {
        TCustomVdkFolder::Clear();
        SetHotkey(0);
        SetAutotext(QString());
        SetActive(true);
    } catch (...) {
        fIsClearing = wasClearing;
        throw;
    }
    fIsClearing = wasClearing;
    fFile->LogMessage(QStringLiteral("Clear end"), 0);
}

void TPhraseFileRoot::Assign(TCustomVdkData* Data)
{
    if (auto* file = vdk::FileAt(Data)) {
        fFile->SetLocation(QString(), vdkft::Local, true);
        Rooted().TakeModifiedMark(file->Modified());
    }
    TCustomVdkFolder::Assign(Data);
}

bool TPhraseFileRoot::CheckCanMove() const
{
    return fFile->CheckCanDelete();
}

bool TPhraseFileRoot::Delete(bool OnlyFromMemory)
{
    TCustomVdkFile& file = *fFile;
    if (!OnlyFromMemory)
        Rooted().AskSaveBeforeRemoval();
    // Asked for now, because a successful delete frees the file that knows it.
    const QString cache = OnlyFromMemory ? QString() : file.GetCacheFileName();
    if (!TCustomVdkFolder::Delete(OnlyFromMemory))
        return false;
    // The root and its file are gone: only the remembered path is used.
    if (!cache.isEmpty())
        QFile::remove(cache);
    return true;
}
