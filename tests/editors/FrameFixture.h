// A small library and a recording stand-in for the editor window, shared by
// the frame tests.
#pragma once

#include "data/CustomVdkFolder.h"
#include "data/VdkVariable.h"
#include "editors/EditorFrame.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringList>

// Records every event and answers with CanReset; the services keep the program's options.
class RecordingWindow : public IFrameEvents, public IFrameServices {
public:
    // Entries stand in call order and tests compare them as text, so a changed wording here breaks
    // their expectations.
    QStringList Calls;
    // Returned by the handlers that can refuse a change. They record the call before answering, so
    // a refused change still shows up in Calls.
    bool Answer = true;
    QString LastChars, LastAllowed, LastDeclined;
    vdkperm::TPermLists LastLists;
    bool LastNeedForce = false;
    // The perms and timing handlers leave this alone, so after them it still names the sender of
    // an earlier event.
    QWidget* LastSender = nullptr;
    // Set by ExtendedChange: the window switches to expert mode when asked.
    std::function<void(TEditorFrame*)> OnExtended;
    // The application list dialog's answer; unset: cancelled.
    std::function<bool(QString&, QString&)> AppLists;

    void CtrlEnter(TEditorFrame*, QWidget*, TControlId id) override { Calls << QStringLiteral("enter %1").arg(int(id)); }
    void CtrlExit(TEditorFrame*, QWidget*, TControlId id) override { Calls << QStringLiteral("exit %1").arg(int(id)); }
    bool CheckBoxChange(TEditorFrame*, QCheckBox* box, TControlId) override
    {
        LastSender = box;
        Calls << QStringLiteral("checkbox ") + Name(LastSender);
        return Answer;
    }
    bool ComboBoxChange(TEditorFrame*, QComboBox* combo, TControlId) override
    {
        LastSender = combo;
        Calls << QStringLiteral("combo ") + Name(LastSender);
        return Answer;
    }
    bool CustomCharsChange(TEditorFrame*, QComboBox* combo, TControlId, const QString& chars) override
    {
        LastSender = combo;
        LastChars = chars;
        Calls << QStringLiteral("chars ") + Name(LastSender);
        return Answer;
    }
    bool AppsChange(TEditorFrame*, QCheckBox* box, const QString& allowed, const QString& declined) override
    {
        LastSender = box;
        LastAllowed = allowed;
        LastDeclined = declined;
        // A null box is recorded as "apps dialog", because there is no widget whose object name
        // could be read.
        Calls << QStringLiteral("apps ") + (box ? Name(LastSender) : QStringLiteral("dialog"));
        return Answer;
    }
    bool PermsChanged(TEditorFrame*, QCheckBox*, const vdkperm::TPermLists& lists, bool needForce) override
    {
        LastLists = lists;
        LastNeedForce = needForce;
        Calls << QStringLiteral("perms");
        return Answer;
    }
    bool TimingChanged(TEditorFrame*, QCheckBox*, int interval, TTimingType type) override
    {
        Calls << QStringLiteral("timing %1 %2").arg(interval).arg(type);
        return Answer;
    }
    void ExtendedChange(TEditorFrame* frame) override
    {
        Calls << QStringLiteral("extended");
        // Without a hook the request is only recorded and the mode stays as it is, which a test
        // uses to play a refusal.
        if (OnExtended)
            OnExtended(frame);
    }
    void ClearChanged(TCustomVdkData*) override { Calls << QStringLiteral("clear"); }

    int MinRefineLength() const override { return 3; }
    void OpenSettings(int bubble, int tab) override { Calls << QStringLiteral("settings %1 %2").arg(bubble).arg(tab); }
    bool EditAppLists(QString& allowed, QString& declined) override
    {
        Calls << QStringLiteral("applist");
        // An unset hook yields false before anything is called, so both strings stay untouched.
        return AppLists && AppLists(allowed, declined);
    }
    bool ClipPlain() const override { return Plain; }
    // The setters record themselves and the getters do not. A test can therefore show that loading
    // a frame wrote no setting by looking for entries that begin with "set ".
    void SetClipPlain(bool v) override { Plain = v; Calls << QStringLiteral("set plain"); }
    bool ClipTrim() const override { return Trim; }
    void SetClipTrim(bool v) override { Trim = v; Calls << QStringLiteral("set trim"); }
    int AcMinLength() const override { return MinLength; }
    void SetAcMinLength(int v) override { MinLength = v; Calls << QStringLiteral("set aclength %1").arg(v); }
    int AcMinCount() const override { return MinCount; }
    void SetAcMinCount(int v) override { MinCount = v; Calls << QStringLiteral("set account %1").arg(v); }
    int MinLastSentenceLength() const override { return SentenceLength; }
    void SetMinLastSentenceLength(int v) override { SentenceLength = v; Calls << QStringLiteral("set lslength %1").arg(v); }

    bool Plain = true, Trim = false;
    // Tests rely on these starting values: the special file test expects to find 4 in the minimum
    // length control.
    int MinLength = 4, MinCount = 3, SentenceLength = 10;

private:
    // Needs a widget that is not null; AppsChange checks its box before calling this.
    static QString Name(QWidget* w) { return w->objectName(); }
};

// A root for the user "ann" with one file, one folder and one variable. The pointers lead into the
// tree below Root and are usable only as long as this object lives; tests change the items through
// them directly.
class FrameLibrary {
public:
    FrameLibrary();
    TVdkMainFile Root;
    TCustomVdkFile* File = nullptr;
    TCustomVdkFolder* Folder = nullptr;
    TVdkVariable* Variable = nullptr;
    TExtendedFile* Special(TExtendedType kind);
};
