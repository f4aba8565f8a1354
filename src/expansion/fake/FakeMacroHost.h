// The macro expander's host for tests: the phrases of a library, a main phrase
// file, and a record of the error hints.
#pragma once

#include "data/VdkLibrary.h"
#include "expansion/MacroExpander.h"

#include <QStringList>
#include <functional>

namespace vdk {

class TFakeMacroHost : public IMacroHost {
public:
    const TVdkLibrary* Library = nullptr; // where abbreviations are looked up
    // Replaces the look-up when set (a library that fails, or one that keeps producing).
    std::function<QList<TVdkData*>(const QString& autotext)> Find;
    TCustomVdkFolder* MainFile = nullptr;
    QString User;
    QStringList ErrorHints;
    bool ErrorHintOn = true;

    QList<TVdkData*> FindAutotext(const QString& autotext) override
    {
        if (Find)
            return Find(autotext);
        QList<TVdkData*> list;
        if (Library)
            Library->FindAutotext(autotext, list);
        return list;
    }
    TVdkData* ChoosePhrase(const QList<TVdkData*>&, int) override { return nullptr; }
    void ShowMacroBalloon(const QString&, const QString&, const QString&) override {}
    void SwitchDictionary(const QString&, bool) override {}
    bool MacroErrorHintOn() override { return ErrorHintOn; }
    void ShowMacroErrorHint(const QString& text) override { ErrorHints << text; }
    TCustomVdkFolder* MainPhraseFile() override { return MainFile; }
    QString UserName() override { return User; }
    QList<TVdkData*> FindParseCandidates(const QString&) override { return {}; }
    // Form arguments stay as they are, and waits take no time.
    QString ExpandValueText(const QString& text) override { return text; }
    void Sleep(int) override {}
    // Whether an inserted phrase may run its macros; unset: every phrase may.
    std::function<bool(TCustomVdkPhrase*)> MayRun;
    bool MayRunPhrase(TCustomVdkPhrase* phrase) override { return !MayRun || MayRun(phrase); }
};

} // namespace vdk
