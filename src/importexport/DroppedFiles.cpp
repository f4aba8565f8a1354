#include "importexport/DroppedFiles.h"

#include "importexport/ImportDispatcher.h"

#include "controls/DialogService.h"
#include "core/Exception.h"
#include "core/ForeignText.h"
#include "core/Logger.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseCapture.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A dropped file larger than this is no phrase: it is opened, not embedded.
constexpr qint64 kMaxEmbedBytes = qint64(32) << 20;

QString Ext(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEmbedBytes)
        return QString();
    QString text = vdk::DecodeForeignText(file.readAll());
    return vdk::SplitForeignLines(text).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

bool TDroppedFiles::IsContentFileExt(const QString& extension)
{
    // Word documents need a word processor to embed; here they are opened instead.
    static const QStringList kinds = {".txt", ".csv", ".rtf", ".htm", ".html", ".bmp", ".jpg",
                                      ".jpeg", ".gif", ".png", ".tif", ".tiff"};
    return kinds.contains(extension.toLower());
}

bool TDroppedFiles::IsTextFileExt(const QString& extension)
{
    const QString e = extension.toLower();
    return e == QLatin1String(".txt") || e == QLatin1String(".csv");
}

void TDroppedFiles::LoadPhraseContentFromFile(const QString& fileName, TVdkPhrase* phrase)
{
    if (!phrase)
        return;
    const QString ext = Ext(fileName);
    static const QStringList pictures = {".bmp", ".jpg", ".jpeg", ".gif", ".tif", ".tiff", ".png"};
    if (QFileInfo(fileName).isDir()) {
        phrase->SetDataStream(vdkcapture::GetFileOpenMacro(fileName), {}, {}, nullptr, nullptr, {}, {});
    } else if (pictures.contains(ext)) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEmbedBytes)
            return;
        const QByteArray bytes = file.readAll();
        phrase->SetDataStream({}, {}, {}, &bytes, nullptr, ext, fileName);
    } else if (ext == QLatin1String(".htm") || ext == QLatin1String(".html")) {
        phrase->SetDataStream({}, {}, ReadText(fileName), nullptr, nullptr, {}, {});
    } else if (ext == QLatin1String(".rtf")) {
        phrase->SetDataStream({}, ReadText(fileName), {}, nullptr, nullptr, {}, {});
    } else if (ext == QLatin1String(".url")) {
        phrase->SetDataStream(vdk::EscapeMacroSyntax(vdkcapture::ReadShortcutURL(fileName)), {}, {}, nullptr, nullptr,
                              {}, {});
    } else {
        // A file's text is kept literally: a "{#" in it never runs as a macro.
        phrase->SetDataStream(vdk::EscapeMacroSyntax(ReadText(fileName)), {}, {}, nullptr, nullptr, {}, {});
    }
}

bool TDroppedFiles::ImportKnownFileType(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* insertAfter)
{
    const QString ext = Ext(fileName);
    if (IsPhraseFileExt(ext)) {
        TImportFileInfo info;
        if (fImport.ReadImportFileInfo(fileName, info))
            fImport.ImportPhraseFile(fileName, folder, insertAfter, info.Description, true, info.IgnoreDuplicates,
                                     info.Merge);
        return true;
    }
    if (IsForeignImportExt(ext, fImport.Formats())) {
        fImport.ImportPhraseFile(fileName, folder, insertAfter, QString(), true, false, false);
        return true;
    }
    return false;
}

TVdkPhrase* TDroppedFiles::NewPhrase(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* after,
                                     int action)
{
    QString description = action == vdkdrop::Embed ? QFileInfo(fileName).fileName()
                                                   : vdkcapture::FileNameForDescription(fileName);
    description = description.left(fHost.MaxDescLength());
    auto* phrase =
        dynamic_cast<TVdkPhrase*>(folder->InsertNew(after, vdkdt::Phrase, description, fLibrary.UserName(), true));
    if (!phrase)
        return nullptr;
    if (action == vdkdrop::Embed)
        LoadPhraseContentFromFile(fileName, phrase);
    else
        phrase->SetDataStream(action == vdkdrop::Insert ? vdkcapture::GetFileInsertMacro(fileName)
                                                        : vdkcapture::GetFileOpenMacro(fileName),
                              {}, {}, nullptr, nullptr, {}, {});
    fHost.SelectItem(phrase);
    return phrase;
}

TCustomVdkData* TDroppedFiles::AddFilesAsPhrases(const QStringList& files, TCustomVdkFolder* folder,
                                                 TCustomVdkData* phrase)
{
    if (!folder)
        return nullptr;
    TCustomVdkData* result = nullptr;
    bool forAll = false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& fileName = files.at(i);
        if (fileName.isEmpty())
            continue;
        if (ImportKnownFileType(fileName, folder, phrase))
            continue;
        const QString ext = Ext(fileName);
        const bool isText = IsTextFileExt(ext);
        int action = vdkdrop::Open;
        if (IsContentFileExt(ext) && !QFileInfo(fileName).isDir()) {
            const int last = fHost.LastDropAction();
            if (fHost.AskDropAction() && (!forAll || (last == vdkdrop::Import && !isText))) {
                const TDropActionAnswer answer =
                    DialogService().DropAction(fileName, int(files.size() - i), true, isText);
                if (answer.Action < 0)
                    return result;
                forAll = answer.SameForAll;
                action = answer.Action;
                fHost.SetLastDropAction(action);
            } else {
                action = last == vdkdrop::Import && !isText ? vdkdrop::Open : last;
            }
        }
        if (action == vdkdrop::Import) {
            if (TCustomVdkFolder* made = fImport.ImportPhraseFile(fileName, folder, phrase, QString(), true, false, false))
                result = made;
            continue;
        }
        if (action < vdkdrop::Embed || action > vdkdrop::Open)
            continue; // no choice was ever made and none may be asked
        if (TVdkPhrase* made = NewPhrase(fileName, folder, phrase, action)) {
            phrase = made;
            result = made;
        }
    }
    return result;
}
