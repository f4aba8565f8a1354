// A phrase insertion over the fakes of the desktop, the clipboard, the hook
// and the macro windows, with a file of phrases in a library of its own: what
// the insertion's tests and benchmark drive. Hook: the fake keyboard hook or
// one derived from it.
#pragma once

#include "core/ScopedInstance.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/MacroExpander.h"
#include "expansion/PhraseInsertion.h"
#include "expansion/PhraseOutput.h"
#include "expansion/TypedTextMirror.h"
#include "expansion/ValueMacros.h"
#include "expansion/fake/FakeHookLink.h"
#include "expansion/fake/FakeInsertionHost.h"
#include "expansion/fake/FakeMacroHost.h"
#include "expansion/fake/FakeMirrorHost.h"
#include "expansion/fake/FakeOutputHost.h"
#include "macros/MacroEngine.h"
#include "macros/fake/FakeMacroWindows.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"
#include "platform/fake/FakeKeyboardHook.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include <memory>
#include <optional>

namespace vdk {

// Wires real mirror, link, output, macro and insertion objects to fakes at their edges. The
// members refer to one another by address, so a rig must stay where it was built; a copy would
// still point into the first one.
template <class Hook = TFakeKeyboardHook>
class TFakeInsertionRig {
public:
    static constexpr TWindowId kTarget = 42;

    TFakeInsertionRig()
        : fRoot(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}}), fClipboardServices(fClipboard),
          fLink(&fHook, fLinkPipeline, fLinkHost), fMirror(fMirrorHost, &fWindows), fOutput(fMirror, fOutputHost),
          fMacros(fOutput, fMacroHost), fValues(fMacroHost),
          fInsertion(fState, fMirror, fLink, fOutput, fMacros, fValues, fInsertionHost)
    {
        vdkstorage::RegisterFileClasses();
        fFile = vdk::FileAt(fRoot.Add(vdkdt::File, QStringLiteral("f"), QString(), true));
        // The same handle goes to the desktop fake and to the mirror's host, so both name one
        // target from the start; a test that switches windows has to keep them in step.
        fWindows.Windows.insert(kTarget, {});
        fWindows.Order = {kTarget};
        fWindows.Active = kTarget;
        fMirrorHost.Target = kTarget;
        fClipboardServices.RestoreDelayMs = 0;
        fClipboardServices.RestoreFetchTimeoutMs = 200;
        vdkmacro::TMacroServices services;
        // The engine restores through the rig's own clipboard services, the object whose times
        // were set just above.
        services.RestoreClipboard = [this] { fClipboardServices.RestoreClipboard(false); };
        fEngine = std::make_unique<vdkmacro::TMacroEngine>(services);
        fEngineScope.emplace(vdkmacro::SetMacroEngine, fEngine.get());
        fEngine->System().Windows = &fAsk;
        fLink.InstallKeyboardHook();
        // fMacros and fValues were both given this host, so their abbreviations are looked up in
        // fRoot.
        fMacroHost.Library = &fRoot;
        // Closes a circle that the constructors cannot: the insertion is built on the output, so
        // the output's way back to it is set once both exist.
        fOutputHost.OnBeforePasteKeys = [this] { fInsertion.BeforePasteKeys(); };
    }

    TVdkMainFile fRoot;
    // Not deleted by the rig; it was added through fRoot, the first member and so the last
    // destroyed.
    TCustomVdkFile* fFile = nullptr;
    TFakeInputSink fSink;
    TFakeDesktopWindows fWindows;
    TFakeClipboard fClipboard;
    TClipboardServices fClipboardServices;
    // Members are built in the order of declaration, so these three scopes are in place before the
    // hook, link, mirror and output are made, and end after those are gone.
    TScopedInstance<TInputSink> fSinkScope{SetInputSink, &fSink};
    TScopedInstance<TDesktopWindows> fWindowsScope{SetDesktopWindows, &fWindows};
    TScopedInstance<TClipboardServices> fClipboardScope{SetClipboardServices, &fClipboardServices};
    Hook fHook;
    TFakeHookLinkPipeline fLinkPipeline;
    TFakeHookLinkHost fLinkHost;
    TKeyboardHookLink fLink;
    TFakeMirrorHost fMirrorHost;
    TTypedTextMirror fMirror;
    TInsertionState<TVdkData> fState;
    TFakeOutputHost fOutputHost;
    TPhraseOutput fOutput;
    TFakeMacroHost fMacroHost;
    TMacroExpander fMacros;
    TValueMacroExpander fValues;
    TFakeInsertionHost fInsertionHost;
    TPhraseInsertion fInsertion;
    // Declared before fEngine, which holds its address, and therefore destroyed after it.
    vdkmacro::TFakeMacroWindows fAsk;
    std::unique_ptr<vdkmacro::TMacroEngine> fEngine;
    // Optional because the engine exists only once the constructor body has made it. It comes
    // after fEngine so that it ends first, while the engine is still there.
    std::optional<TScopedInstance<vdkmacro::TMacroEngine>> fEngineScope;
};

} // namespace vdk
