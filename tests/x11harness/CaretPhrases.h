// The phrases of the caret tests and benchmark: two phrases of one
// abbreviation ("zdup"), a phrase that asks before it goes in ("cnf"), and a
// folder with a hotkey: every kind of popup at the caret. Header only: its
// users link the phrase storage, the harness does not.
#pragma once

#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

namespace vdktest {

// Ctrl+Alt+F opens the folder's menu.
constexpr TExShortcut kCaretFolderHotkey = 0x0C00 | 'F';

inline TVdkPhrase* AddCaretPhrase(TCustomVdkFolder* parent, const QString& text, const QString& autotext)
{
    auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, text, QString(), true));
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (!autotext.isEmpty())
        p->SetAutotext(autotext);
    return p;
}

// Two phrases of one abbreviation, a phrase that asks before it goes in, and a
// folder with a hotkey: every kind of popup at the caret.
inline bool WriteCaretPhraseFile(const QString& path)
{
    TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Caret"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    TCustomVdkFolder* root = file->RootFolder();
    for (const char* text : {"First choice", "Second choice"})
        AddCaretPhrase(root, QString::fromLatin1(text), QStringLiteral("zdup"));
    AddCaretPhrase(root, QStringLiteral("Confirmed text"), QStringLiteral("cnf"))->SetAutoPaste(false);
    auto* folder = static_cast<TVdkFolder*>(
        root->InsertNew(root->LastChild(), vdkdt::Folder, QStringLiteral("Signatures"), QString(), true));
    folder->SetHotkey(kCaretFolderHotkey);
    AddCaretPhrase(folder, QStringLiteral("Kind regards"), QString());
    AddCaretPhrase(folder, QStringLiteral("Cheers"), QString());
    return file->AcceptChanges(false, true);
}

// The same, for TAccessibleDesktop::Start: the file classes registered first.
inline bool WriteCaretPhrases(const QString& path)
{
    vdkstorage::RegisterFileClasses();
    return WriteCaretPhraseFile(path);
}

} // namespace vdktest
