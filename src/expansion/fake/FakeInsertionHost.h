// The insertion's host for tests: answers from its fields and records what the
// insertion asked for.
#pragma once

#include "expansion/PhraseInsertion.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace vdk {

// Base is IInsertionHost or an interface that extends it; balloons are left to
// the class made from it.
template <typename Base>
class TFakeInsertionHostOf : public Base {
public:
    TCustomVdkFolder* LastUsed = nullptr;
    QString User = QStringLiteral("ann");
    bool IsClosing = false;
    bool PopupFails = false; // the popup calls throw

    QList<int> Sounds;
    int PopupsClosed = 0;
    QList<TVdkData*> FolderPopups;
    QList<QList<TVdkData*>> HotkeyPopups;
    int LibraryChanges = 0;
    int AutotextExpansions = 0;
    int StatsUpdates = 0;

    void PlayEventSound(int index) override { Sounds << index; }
    // Runs as the insertion closes the popup on its way to the target.
    std::function<void()> OnClosePopup;
    void ClosePopup() override
    {
        if (PopupFails)
            throw std::runtime_error("popup");
        ++PopupsClosed;
        if (OnClosePopup)
            OnClosePopup();
    }
    void ShowFolderPopup(TVdkData* folder, bool) override { FolderPopups << folder; }
    void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool) override { HotkeyPopups << phrases; }
    void ResetCursorPopupInfo() override
    {
        if (PopupFails)
            throw std::runtime_error("popup info");
    }
    TCustomVdkFolder* LastUsedFolder() override { return LastUsed; }
    TCursorPopup* Popup = nullptr;
    TCursorPopup* CursorPopup() override { return Popup; }
    QString UserName() override { return User; }
    bool Closing() override { return IsClosing; }
    void EmptyAutoLearnSentence() override {}
    void LibraryChanged() override { ++LibraryChanges; }
    void ExpandTypedAutotext() override { ++AutotextExpansions; }
    void UpdateStats() override { ++StatsUpdates; }
    // Whether a phrase may run its macros; unset: every phrase may.
    std::function<bool(TCustomVdkPhrase*)> MayRun;
    bool MayRunPhrase(TCustomVdkPhrase* phrase) override { return !MayRun || MayRun(phrase); }
};

class TFakeInsertionHost : public TFakeInsertionHostOf<IInsertionHost> {
public:
    QStringList Balloons; // the non-empty ones

    void ShowBalloon(const QString& text, int, int) override
    {
        if (!text.isEmpty())
            Balloons << text;
    }
};

} // namespace vdk
