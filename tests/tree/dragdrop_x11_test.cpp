// A phrase dragged with the mouse into another folder of the tree, through
// the test X server the way a person drags: the button pressed on the row,
// the pointer moved in small steps while it is held, let go on the folder.
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"
#include "tree/fake/FakeEditorHost.h"

#include "TreeFixture.h"
#include "X11Harness.h"

#include "controls/FakeDialogService.h"
#include "platform/x11/X11InputSink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// The pointer's path, one step per tick of the event loop: Qt's drag runs a
// loop of its own, and the steps must reach the server while it runs.
class PointerDrag {
public:
    PointerDrag(vdk::TX11InputSink& sink, QPoint from, QPoint to) : fSink(sink)
    {
        fSteps << [this, from] { fSink.MoveMouse(from.x(), from.y(), false); };
        fSteps << [this] { fSink.MouseButton(1, true); };
        const int count = 12;
        for (int i = 1; i <= count; ++i) {
            const QPoint at = from + (to - from) * i / count;
            fSteps << [this, at] { fSink.MoveMouse(at.x(), at.y(), false); };
        }
        // Resting on the target for a few moves lets the view place its drop mark there.
        for (int i = 0; i < 3; ++i)
            fSteps << [this, to, i] { fSink.MoveMouse(to.x() + (i % 2), to.y(), false); };
        fSteps << [this] { fSink.MouseButton(1, false); };
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (fNext < fSteps.size()) {
                fSteps[fNext++]();
                fSink.Flush();
            } else {
                fTimer.stop();
            }
        });
    }
    // A test that gave up half way leaves no button held for the next one.
    ~PointerDrag()
    {
        fTimer.stop();
        if (fNext > 1 && !Done()) {
            fSink.MouseButton(1, false);
            fSink.Flush();
        }
    }
    PointerDrag(const PointerDrag&) = delete;
    PointerDrag& operator=(const PointerDrag&) = delete;
    // The pace of a hand: the steps are input, the test waits on the result.
    void Start() { fTimer.start(25); }
    bool Done() const { return fNext >= fSteps.size(); }

private:
    vdk::TX11InputSink& fSink;
    QList<std::function<void()>> fSteps;
    qsizetype fNext = 0;
    QTimer fTimer;
};

} // namespace

TEST(TreeDragDropX11, APhraseDraggedWithTheMouseMovesToTheFolder)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    TreeLibrary lib;
    TCustomVdkFolder* letters = lib.Folder(lib.File->RootFolder(), QStringLiteral("Letters"));
    TVdkPhrase* greeting = lib.Phrase(letters, QStringLiteral("Greeting"), QStringLiteral("Dear Sir,"));
    lib.Phrase(letters, QStringLiteral("Closing"), QStringLiteral("Yours,"));
    TCustomVdkFolder* archive = lib.Folder(lib.File->RootFolder(), QStringLiteral("Archive"));
    lib.Phrase(archive, QStringLiteral("Old"), QStringLiteral("old"));
    TFakeDialogService dialogs;
    TFakeEditorFrames frames;
    TFakeEditorHost host;
    TPhraseEditor editor(lib.Root, frames, host, nullptr);
    host.Window.resize(400, 500);
    host.Window.move(40, 40);
    editor.Build(&host.Window);
    host.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.Window));
    editor.EditorShown();
    QTreeView* tree = editor.PhraseTree;
    tree->expandAll();
    editor.SelectItem(greeting);

    const auto rowAt = [&](TCustomVdkData* item) {
        const QRect r = tree->visualRect(editor.Model()->IndexOf(item));
        // On the label, left of its middle: on the node, not above or below it.
        return tree->viewport()->mapToGlobal(QPoint(r.left() + 20, r.center().y()));
    };
    TTypist typist(display);
    PointerDrag drag(typist.Sink(), rowAt(greeting), rowAt(archive));
    drag.Start();
    EXPECT_TRUE(X11WaitFor([&] { return greeting->ParentData() == archive; }))
        << "the phrase stayed in " << greeting->ParentData()->Description().toStdString();
    EXPECT_TRUE(X11WaitFor([&] { return drag.Done(); }));
    // Dropped on a folder, it is the folder's first item; nothing else moved or went.
    EXPECT_EQ(TreeLibrary::Children(archive), (QStringList{"Greeting", "Old"}));
    EXPECT_EQ(TreeLibrary::Children(letters), QStringList{"Closing"});
    EXPECT_EQ(host.ExpansionOff, 0);
}
