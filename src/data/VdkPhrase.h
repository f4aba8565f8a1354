// The phrase, the leaf of the phrase tree the program inserts most, with its
// plain, rich, HTML, picture and embedded-document content.
#pragma once

#include "data/CustomVdkPhrase.h"
#include "data/CompactText.h"
#include "data/SideBlock.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

class QImage;

// -1 not set, 0 plain, 1 rich text, 2 picture, 3 HTML, 4 document, 5 HTML edited as source.
using TPhraseViewMode = qint8;
// 0 e-mail address, 1 web address, 2 file path, 3 folder path.
using TURLType = int;

class TVdkPhrase : public TCustomVdkPhrase {
public:
    TVdkPhrase(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
               const QString& nOwner);

    QString GetPlainText(bool addText);
    QString PlainText() { return GetPlainText(false); }
    QString RichText();
    // The HTML with every image placeholder replaced by the image's file in the temporary folder.
    QString HTMLText();
    // The HTML as stored, with its placeholders.
    QString StoredHTMLText();
    const QStringList& HTMLFiles() const { return Ext().HTMLFiles; }
    // A picture entry name and extension are set and the picture bytes are present.
    bool Metafile() const;
    bool HasOLE() const;
    bool IsRichPhrase();
    const QByteArray& GraphicStream() const { return Ext().Graphic; }
    const QByteArray& OLEStream() const { return Ext().OLE; }
    const QString& GraphicExt() const { return Ext().GraphicExt; }
    const QString& GraphicFile() const { return Ext().GraphicFile; }
    const QString& OLEFile() const { return Ext().OLEFile; }
    const QString& ImageFileName() const { return Ext().ImageFileName; }

    // -1 reads as the kind derived from the content.
    TPhraseViewMode ViewMode() const;
    TPhraseViewMode StoredViewMode() const { return fViewMode; }
    void SetViewMode(TPhraseViewMode value);
    void UpdateViewIcon();
    void DetectViewMode();
    // True when the phrase must go through the clipboard; sets the paste type.
    bool UpdatePasteType();
    // The clipboard length changed: every phrase below folder decides again.
    static void UpdatePasteTypes(TCustomVdkFolder* folder);

    // Replace all content at once. A picture or document not given (nullptr or
    // empty) is removed; given ones get new archive entry names.
    void SetDataStream(const QString& plain, const QString& rich, const QString& html, const QByteArray* picture,
                       const QByteArray* document, const QString& ext, const QString& imageFile);
    void SetData(const QString& plain, const QString& rich, const QString& html, const QImage* picture,
                 const QByteArray* document, const QString& ext, const QString& imageFile);

    // The embedded content as a database row keeps it, with its entry names:
    // picture, document, and the names of the HTML pictures whose files are
    // already in the temporary folder. Read, not changed: no modified mark.
    void SetStoredEmbedded(const QString& graphicFile, const QByteArray& graphic, const QString& oleFile,
                           const QByteArray& ole, const QStringList& htmlFiles);

    // The picture decoded by its extension; false when there is none or it does not load.
    bool LoadGraphic(QImage& image) const;
    bool GetGraphic(QImage& image) const { return LoadGraphic(image); }
    // The first e-mail address, web address, file or folder path in the plain text.
    QString FindURL(TURLType& urlType);

    // A phrase that moves into another file keeps its entry names unless that file already uses them.
    void SetParentLinks(TCustomVdkData* APrev, TCustomVdkData* ANext, TCustomVdkFolder* AParent,
                        TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing) override;
    void ReassignFile(TCustomVdkData* AFile) override;

    QString AsText() override { return GetPlainText(true); }
    QString GetMenuHint(TExMenuItem* item) override;
    QString DefaultDescription() const override;
    void Assign(TCustomVdkData* data) override;
    QString GenXMLNode(bool IncludePermissions) override;
    void OnDataTag(const QString& TagName, const QString& TagText) override;

    // A name for a new picture or document entry that no other phrase of the
    // same phrase file uses.
    QString NewEmbeddedFileName(const QString& ext) const;

    bool Compressed = false;
    bool PlainTagFound = false;

protected:
    // Phrases of other file formats keep this content under their own type code.
    TVdkPhrase(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
               const QString& nDesc, const QString& nOwner);

private:
    QString DecodeContent(const QString& tag, const QString& text) const;
    void CollectHTMLImages(QString& html);
    QString AddHTMLImage(const QString& fileName);
    bool EntryNameUsed(const QString& name) const;
    void MakeEntryNamesUnique();
    void StoreArchiveEntries();
    void ExtractArchiveEntries();

    // Everything beyond the plain text, held only by phrases that have some of it:
    // most phrases are plain, and a library holds many thousands of them.
    struct TPhraseExtra {
        QString RichText, HTMLText, GraphicExt, GraphicFile, OLEFile, ImageFileName;
        QByteArray Graphic, OLE;
        QStringList HTMLFiles;
        bool Empty() const;
    };
    const TPhraseExtra& Ext() const { return fExtra.Get(); }
    TPhraseExtra& Mut() { return fExtra.Mut(); }
    // Frees the extra content once it holds nothing.
    void CompactExtra() { fExtra.Compact(); }

    // Next to the flags above, in the base's tail padding.
    TPhraseViewMode fViewMode = -1;
    TCompactText fPlainText;
    TSideBlock<TPhraseExtra> fExtra;
};

namespace vdkdata {

// Lets folders create phrases, counter variables and separators (codes 4, 5, 6).
void RegisterPhraseClasses();
// Inflates a compressed element text: its characters as Windows-1252 bytes,
// a zlib stream, UTF-16LE inside. Raises EVdkDataError on damaged or oversized data.
QString InflateText(const QString& text);
// The inverse, for tests and writers of the compressed form.
QString DeflateText(const QString& text);
// A name that may stand for a file of the temporary folder: no path, not "." or "..".
bool IsBareFileName(const QString& name);

} // namespace vdkdata
