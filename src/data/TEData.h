// A snippet of a TextExpander file: a phrase with the snippet's UUID, its
// case mode "automatic", whether the program can show its content, and the
// snippet's keys the program does not read (written back unchanged).
#pragma once

#include "data/VdkPhrase.h"

class TTEData : public TVdkPhrase {
public:
    TTEData(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
            const QString& nOwner);

    // Made on first use: a snippet created in the program gets one when it is saved.
    QString GetUUID() const override;
    void SetUUID(const QString& value) override;
    // A snippet moved into another file gets a new UUID there.
    void ReassignFile(TCustomVdkData* AFile) override;
    QString GetMenuHint(TExMenuItem*) override { return QString(); }
    void Assign(TCustomVdkData* data) override;

    bool AutoCase() const { return fAutoCase; }
    void SetAutoCase(bool value);
    // False for content the file holds in a form the program cannot show (rich text without RTF, other kinds).
    bool Supported() const { return fSupported; }
    void SetSupported(bool value) { fSupported = value; }
    const QString& ExtraXML() const { return fExtraXML; }
    void SetExtraXML(const QString& value) { fExtraXML = value; }
    // The snippet type of the file: 0 plain, 1 rich text, others kept as they are.
    int SnippetType() const { return fSnippetType; }
    void SetSnippetType(int value);
    // The formatting the file held for the snippet (its "extraInfo" and
    // "richText" pairs as read), kept with the texts it was read with.
    void KeepFormatting(const QString& xml);
    // That formatting while the plain and rich texts are still those it was
    // read with; empty once they were changed, or when there is none.
    QString FormattingAsRead();
    // The description shown for a snippet whose label is empty; while it stays
    // so, the label is saved empty again.
    const QString& MadeDescription() const { return fMadeDescription; }
    void SetMadeDescription(const QString& value) { fMadeDescription = value; }

private:
    mutable QString fUUID;
    QString fExtraXML;
    QString fMadeDescription;
    QString fFormattingXML, fFormattingPlain, fFormattingRich;
    int fSnippetType = 0;
    bool fAutoCase = false;
    bool fSupported = true;
};

namespace vdkdata {
// Lets folders create TextExpander snippets and groups (codes 8 and 9).
void RegisterTextExpanderClasses();
} // namespace vdkdata
