/*
 * Holds the editor frames in an array indexed by data type code and tracks which one is on show.
 * LastVisibleData is the shared state: ShowItemFrame sets it, and saving, hotkeys and the
 * multiple-edit reset reach their frame through it. The mode setters run over the whole array
 * instead, so hidden frames have the current modes when their turn comes. The event class at the
 * end applies rights changes straight to the folder in the frame.
 */
#include "editors/DataFrames.h"

#include "data/CustomVdkData.h"
#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "editors/ExtendedFrame.h"
#include "editors/FolderFrame.h"
#include "editors/PhraseFrame.h"
#include "editors/SepFrame.h"
#include "editors/TEFrames.h"
#include "editors/VarFrame.h"

#include <QLayout>
#include <QToolButton>

TDataFrames::TDataFrames(QWidget* panel, IFrameEvents* events, IFrameServices* services)
{
    auto* mainFile = new TFileFrame(panel);
    mainFile->setObjectName(QStringLiteral("MainFileFrame"));
    fFrames[vdkdt::MainFile] = mainFile;
    fFrames[vdkdt::File] = new TFileFrame(panel);
    fFrames[vdkdt::Folder] = new TFolderFrame(panel);
    fFrames[vdkdt::Phrase] = new TPhraseFrame(panel);
    fFrames[vdkdt::TEGroup] = new TTEGroupFrame(panel);
    fFrames[vdkdt::TEData] = new TTEPhraseFrame(panel);
    fFrames[vdkdt::Variable] = new TVarFrame(panel);
    fFrames[vdkdt::Separator] = new TSepFrame(panel);
    fFrames[vdkdt::ExtendedFile] = new TExtendedFrame(panel);
    // Slot 0 means no frame, so the loop starts at 1. Slots not filled above are still null from
    // the array's initialiser and are skipped.
    for (int slot = 1; slot < SlotCount; ++slot) {
        TEditorFrame* frame = fFrames[slot];
        if (!frame)
            continue;
        frame->setObjectName(QStringLiteral("DataFrame%1").arg(slot));
        frame->hide();
        frame->Events = events;
        frame->Services = services;
        if (panel && panel->layout())
            panel->layout()->addWidget(frame);
    }
}

// Must run while the panel still exists: a Qt parent deletes its children, and frames already
// deleted that way would be deleted again here.
TDataFrames::~TDataFrames()
{
    for (TEditorFrame*& frame : fFrames) {
        delete frame;
        frame = nullptr;
    }
}

TEditorFrame* TDataFrames::Frame(int slot) const
{
    return slot > 0 && slot < SlotCount ? fFrames[slot] : nullptr;
}

void TDataFrames::ShowItemFrame(TCustomVdkData* item, int loadType)
{
    if (!item)
        return;
    const int slot = item->DataType();
    TEditorFrame* frame = Frame(slot);
    // The old frame is hidden before LastVisibleData changes, because ShownFrame looks it up
    // there. An item of the same kind reuses the frame without hiding it.
    if (slot != LastVisibleData)
        if (TEditorFrame* shown = ShownFrame())
            shown->hide();
    // A kind without a frame leaves 0, so later saves and hotkeys do nothing instead of reaching
    // the frame just hidden.
    LastVisibleData = frame ? slot : 0;
    if (!frame)
        return;
    const bool reset = slot != vdkdt::Separator && slot != vdkdt::TEGroup && slot != vdkdt::TEData;
    frame->LoadData(item, loadType, reset);
}

void TDataFrames::ReloadShownItem(TCustomVdkData* item)
{
    TEditorFrame* frame = item ? Frame(item->DataType()) : nullptr;
    // Uses isHidden, not isVisible: a frame that was shown inside a window not yet on screen still
    // counts.
    if (frame && !frame->isHidden() && frame->curData == item)
        frame->ReloadData();
}

void TDataFrames::SaveVisibleFrame(bool clearItem, bool force, bool libraryUpdating)
{
    TEditorFrame* frame = ShownFrame();
    // Force lifts only the bulk-update block; without a shown frame or an item there is still
    // nothing to save.
    if (!frame || !frame->curData || (libraryUpdating && !force))
        return;
    frame->SaveData();
    if (clearItem && LastVisibleData != vdkdt::Separator)
        frame->curData = nullptr;
}

void TDataFrames::ForgetItem(TCustomVdkData* item)
{
    // Hidden frames are searched too, since ShowItemFrame hides a frame without clearing its item
    // and the pointer would otherwise outlive it.
    for (TEditorFrame* frame : fFrames)
        if (frame && frame->curData == item)
            frame->curData = nullptr;
}

void TDataFrames::ResetFrameMultipleEdit()
{
    if (TEditorFrame* frame = ShownFrame())
        frame->ResetMultipleEdit();
}

void TDataFrames::DispatchEditorHotkey(TExShortcut hotkey)
{
    if (TEditorFrame* frame = ShownFrame())
        frame->DoHotkey(hotkey);
}

void TDataFrames::SetSimpleMode(bool simple)
{
    for (TEditorFrame* frame : fFrames) {
        if (!frame)
            continue;
        frame->SetDetailsVisible(!simple);
        if (frame != fFrames[vdkdt::Separator])
            frame->UpdateControls();
    }
}

void TDataFrames::SetCanConfig(bool canConfig)
{
    for (TEditorFrame* frame : fFrames)
        if (frame)
            frame->SetCanConfig(canConfig);
    // Each frame has taken the flag by now, but only the one on show refreshes its controls at
    // once.
    if (TEditorFrame* frame = ShownFrame())
        frame->UpdateControls();
}

void TDataFrames::SetDoHidden(bool hidden)
{
    for (TEditorFrame* frame : fFrames)
        if (frame)
            frame->SetDoHidden(hidden);
}

void TDataFrames::SetDoRegEx(bool regEx)
{
    for (TEditorFrame* frame : fFrames)
        if (frame)
            frame->SetDoRegEx(regEx);
}

void TDataFrames::SetBackVisible(bool visible)
{
    for (TEditorFrame* frame : fFrames)
        if (frame && frame->BackBtn)
            frame->BackBtn->setVisible(visible);
}

void TDataFrames::TranslateUI()
{
    for (TEditorFrame* frame : fFrames)
        if (frame)
            frame->Translate();
}

// Returns true only when the folder accepts the new rights for the current user, domain and
// groups. An empty frame, an item that is no folder or a folder without a root gives false.
bool TSingleItemFrameEvents::PermsChanged(TEditorFrame* frame, QCheckBox*, const vdkperm::TPermLists& lists, bool)
{
    TCustomVdkFolder* folder = frame && frame->curData ? frame->curData->AsFolder() : nullptr;
    const TVdkRootServices* root = folder ? folder->Root() : nullptr;
    if (!folder || !root)
        return false;
    return folder->SetPermissions(root->UserName(), root->WorkDomain(), root->UserGroups(), lists.RG, lists.WG,
                                  lists.RD, lists.WD, lists.RU, lists.WU)
           == ruOK;
}

void TSingleItemFrameEvents::ExtendedChange(TEditorFrame*)
{
    // Calling an unset std::function would throw, so the handler may be left empty.
    if (OnExpertOptions)
        OnExpertOptions();
}
