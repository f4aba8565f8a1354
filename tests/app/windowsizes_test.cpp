// Every window and dialog opened at its default size: each control the window
// shows is there whole (shown, not empty, not below its own minimum, inside its
// parent), and dialogs offer no minimise or maximise. The program's own windows
// are opened through its wiring over the fake desktop; the others are built the
// way their callers build them.
#include "app/ProgramWiring.h"

#include "controls/About.h"
#include "controls/AddsDlg.h"
#include "controls/AppRestrictDlg.h"
#include "controls/CharsSelectDlg.h"
#include "controls/DDActDlg.h"
#include "controls/DelDupConfDlg.h"
#include "controls/ExMsgForm.h"
#include "controls/FailedSaveDlg.h"
#include "controls/FormTranslator.h"
#include "controls/GenAtextDlg.h"
#include "controls/HiddenDlg.h"
#include "controls/InputExDlg.h"
#include "controls/LearnSourceDlg.h"
#include "controls/MultAppsEditDlg.h"
#include "controls/NotFoundDlg.h"
#include "controls/OLDlg.h"
#include "controls/PassDlg.h"
#include "controls/PassEditDlg.h"
#include "controls/QtDialogService.h"
#include "controls/RemPhDlg.h"
#include "controls/ServerSelectDlg.h"
#include "controls/WaitForm.h"
#include "controls/XMLErrDlg.h"
#include "data/CustomVdkFolder.h"
#include "editors/DataFrames.h"
#include "editors/SecurityDialog.h"
#include "macros/dialogs/MacroInsertDialog.h"
#include "macros/dialogs/MacroPopup.h"
#include "macros/runtime/CalendarDialog.h"
#include "macros/runtime/Formular.h"
#include "macros/runtime/InputForm.h"
#include "options/AppGridDlg.h"
#include "options/PasteGridDlg.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"
#include "tree/FindReplaceForm.h"
#include "tree/PhraseEditor.h"
#include "tree/QuickSearchPanel.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>

namespace {

// Starts at the direct parent, so a scroll area is not its own content; only a widget below one
// counts. LayoutFaults skips the cut-off check for such widgets, because content larger than its
// view is reached by scrolling.
bool InsideScrolledContent(const QWidget* widget)
{
    for (const QWidget* p = widget->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

// The smallest size the layout system would give the widget: its own minimum
// where one is set, else its minimum size hint, unless its policy lets it shrink to nothing.
QSize SmallestSize(const QWidget* widget)
{
    // A plain widget without a layout has an invalid hint of -1 by -1. The comparison in
    // LayoutFaults then cannot fail for it unless a minimum was set on it.
    const QSize hint = widget->minimumSizeHint();
    const QSizePolicy policy = widget->sizePolicy();
    // A minimum of 0 means none was set, so the hint stands in. A minimum that was set wins even
    // when it is smaller than the hint.
    int w = widget->minimumWidth() > 0 ? widget->minimumWidth() : hint.width();
    int h = widget->minimumHeight() > 0 ? widget->minimumHeight() : hint.height();
    // A push button needs room for its text; the style's wider default size is taste, not need.
    if (auto* button = qobject_cast<const QPushButton*>(widget); button && !button->text().isEmpty()) {
        // The ampersand that marks the shortcut takes no room on the button, so it is removed
        // before measuring. std::min can only lower the demand: with a hint of 80 and a text 16
        // wide, 16 + 12 = 28 is required.
        const QFontMetrics metrics = button->fontMetrics();
        w = std::min(w, metrics.horizontalAdvance(QString(button->text()).remove(QLatin1Char('&'))) + 12);
        h = std::min(h, metrics.height() + 4);
    }
    // A layout disregards the hint of a widget with the Ignored policy, so falling below it is no
    // fault. A minimum set by hand still binds, hence the second condition. This comes after the
    // button step so that it has the last word.
    if (policy.horizontalPolicy() == QSizePolicy::Ignored && widget->minimumWidth() == 0)
        w = 0;
    if (policy.verticalPolicy() == QSizePolicy::Ignored && widget->minimumHeight() == 0)
        h = 0;
    return {w, h};
}

// What a user of the shown window would find cut, missing or out of place.
// Only the window's own named controls count, not the parts Qt builds inside its widgets.
QStringList LayoutFaults(QWidget* window)
{
    // Expects a window that is already shown and laid out. On a hidden window the parent check
    // below skips the controls, and only the title bar check could still report something.
    QStringList faults;
    const QString windowName = window->objectName();
    // Only dialogs are held to this; a window of another class, such as the editor, may offer both
    // buttons. Either flag alone is enough for the fault.
    if (qobject_cast<QDialog*>(window)
        && (window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
        faults << windowName + QStringLiteral(": offers minimise or maximise");
    // The search goes down through all levels, so controls inside groups and pages are found too.
    // Each is measured against its direct parent, not against the window.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QString name = w->objectName();
        // A child that is a window of its own has a geometry in screen coordinates, which the
        // parent check cannot use. Names with the qt_ prefix belong to parts Qt creates inside its
        // own widgets.
        if (w->isWindow() || name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        QWidget* parent = w->parentWidget();
        // A control on a hidden page or in a hidden group has no valid layout yet. isVisible()
        // also looks at the ancestors, so one hidden level excuses everything below it.
        if (!parent->isVisible())
            continue;
        const QString where = windowName + QLatin1Char('/') + name;
        if (w->isHidden()) {
            // Qt sets this attribute once show() or hide() was called on the widget. Hidden with
            // the attribute is a choice of the window and passes; hidden without it means the
            // widget missed its parent's show.
            if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide))
                faults << where + QStringLiteral(": created after its parent was shown and never shown");
            continue;
        }
        if (w->width() <= 0 || w->height() <= 0) {
            faults << where + QStringLiteral(": no size");
            continue;
        }
        // Being exactly as large as the minimum passes, and one dimension too small is enough to
        // fail. The message gives both sizes, so the failing side can be read from the test
        // output.
        const QSize smallest = SmallestSize(w);
        if (w->width() < smallest.width() || w->height() < smallest.height())
            faults << where
                          + QStringLiteral(": %1x%2, smaller than its minimum %3x%4")
                                .arg(w->width())
                                .arg(w->height())
                                .arg(smallest.width())
                                .arg(smallest.height());
        // geometry() is in the parent's coordinates, so it is compared with the parent's rect(),
        // which starts at 0,0. A control that touches the edge is still inside.
        if (!InsideScrolledContent(w) && !parent->rect().contains(w->geometry()))
            faults << where + QStringLiteral(": cut by its parent");
    }
    return faults;
}

// Shows the window at its default size, as its caller would, and lists its faults, a line each.
std::string ShownFaults(QWidget* window)
{
    // Runs before show(), so what it changes in the form is already there when the layout is
    // worked out and measured.
    TranslateForm(window);
    window->show();
    // Layout and resize events may still be queued after show(). Without this the sizes read next
    // could be those from before the layout ran.
    QApplication::processEvents();
    const QStringList faults = LayoutFaults(window);
    // The window is only hidden here; deleting it stays with the caller.
    window->hide();
    return faults.join(QLatin1Char('\n')).toStdString();
}

// For a window that is already on screen: it neither shows nor hides it and handles no events.
// Callers whose last step may leave layout work queued must call processEvents() first.
std::string Faults(QWidget* window)
{
    return LayoutFaults(window).join(QLatin1Char('\n')).toStdString();
}

// One row of the table below. The window is built only when make is called, so no more than one of
// them exists at a time, and the caller owns the result.
struct TWindowCase {
    const char* name;
    std::function<QWidget*()> make;
};

// T needs a default constructor and must derive from QWidget. The new object has no parent, so
// nothing else will delete it.
template <class T> std::function<QWidget*()> Make()
{
    return [] { return new T; };
}

// Two fixed programs give the grids rows to show whatever runs on the test machine. The title list
// ignores which program is asked for and gives the same single title.
TAppListSource FakeApps()
{
    TAppListSource source;
    source.ListApps = [](vdk::TWindowAppList& list) {
        list.append({QStringLiteral("/usr/bin/gedit"), QStringLiteral("notes.txt - gedit")});
        list.append({QStringLiteral("/usr/lib/firefox/firefox"), QStringLiteral("Mozilla Firefox")});
    };
    source.ListTitles = [](QStringList& titles, const QString&) { titles << QStringLiteral("notes.txt - gedit"); };
    return source;
}

// A form with a field of each kind, as a phrase's form commands describe it.
const vdkmacro::TFormDefinition& SampleForm()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for a form that holds on to it.
    static const vdkmacro::TFormDefinition form = [] {
        using namespace vdkmacro;
        TFormDefinition d;
        d.AddControl(ctForm, QStringLiteral("-text Letter"));
        d.AddControl(ctLabel, QStringLiteral("-text Please fill in"));
        d.AddControl(ctEdit, QStringLiteral("-text Name -def Joe"));
        d.AddControl(ctMemo, QStringLiteral("-text Notes"));
        d.AddControl(ctCheckBox, QStringLiteral("-text Urgent"));
        d.AddControl(ctSeparator, QString());
        d.AddControl(ctRadioGroup, QStringLiteral("-text Size -items S|M|L"));
        d.AddControl(ctComboBox, QStringLiteral("-text Colour -items red|blue -readonly"));
        return d;
    }();
    return form;
}

// The wait window as the editor shows it for a long loop.
QWidget* WaitWindow(bool cancel, bool bar)
{
    // Both parts get an explicit setVisible(), also when they are to be hidden. LayoutFaults
    // therefore takes a hidden bar or button as intended and does not report it.
    auto* form = new TWaitForm;
    form->CancelBtn->setVisible(cancel);
    form->ProgressBar->setVisible(bar);
    form->ProgressBar->setRange(0, 10);
    form->SetWaitString(QStringLiteral("Removing the duplicate phrases of the file, please wait..."));
    return form;
}

} // namespace

TEST(WindowSizes, DialogsShowEveryControlWhole)
{
    // Declared before the loop, so it outlives all windows created there.
    TFakeDialogService dialogs;
    const TWindowCase cases[] = {
        {"About", Make<TAbout>()},
        {"AddsDlg", Make<TAddsDlg>()},
        {"AppRestrictDlg", Make<TAppRestrictDlg>()},
        {"CharsSelectDlg", Make<TCharsSelectDlg>()},
        {"DDActDlg", Make<TDDActDlg>()},
        {"DelDupConfDlg", Make<TDelDupConfDlg>()},
        {"FailedSaveDlg", Make<TFailedSaveDlg>()},
        {"GenAtextDlg", Make<TGenAtextDlg>()},
        {"HiddenDlg", Make<THiddenDlg>()},
        {"HiddenDlg with the hidden options",
         [] {
             // Showing children of a dialog that is still hidden puts nothing on the screen; they
             // appear together with it in ShownFaults. The casts give the controls one common
             // pointer type, which the braced list needs.
             auto* dlg = new THiddenDlg;
             dlg->SetFileName(QStringLiteral("/home/user/phrases/main.vkp"));
             dlg->HiddenGroup->show();
             for (QWidget* w : {static_cast<QWidget*>(dlg->StartLbl), static_cast<QWidget*>(dlg->StartEdit),
                                static_cast<QWidget*>(dlg->ExpireLbl), static_cast<QWidget*>(dlg->ExpireEdit)})
                 w->show();
             dlg->BackupBtn->hide();
             return dlg;
         }},
        {"InputExDlg", Make<TInputExDlg>()},
        {"LearnSourceDlg", Make<TLearnSourceDlg>()},
        {"MultAppsEditDlg", Make<TMultAppsEditDlg>()},
        {"NotFoundDlg", Make<TNotFoundDlg>()},
        {"OLDlg", Make<TOLDlg>()},
        {"PassDlg", Make<TPassDlg>()},
        {"PassEditDlg", Make<TPassEditDlg>()},
        {"PasswordInputBox", [] { return CreatePasswordBox(QStringLiteral("Password"), QStringLiteral("Password of the file:")); }},
        {"RemPhDlg", Make<TRemPhDlg>()},
        {"ServerSelectDlg", Make<TServerSelectDlg>()},
        {"XMLErrDlg", Make<TXMLErrDlg>()},
        {"SecurityDialog", Make<TSecurityDialog>()},
        {"ExMsgForm",
         [] {
             auto* form = new TExMsgForm;
             form->SetLabel(QStringLiteral("The phrase file could not be saved. Try again?"));
             form->SetButtons(vdkdlg::Buttons({vdkdlg::dbYes, vdkdlg::dbNo, vdkdlg::dbCancel}));
             return form;
         }},
        {"CheckBoxDlg",
         [] {
             auto* form = new TCheckBoxDlg;
             form->CheckBox->setText(QStringLiteral("Do not ask again"));
             form->SetLabel(QStringLiteral("Remove the selected items?"));
             form->SetButtons(vdkdlg::OKCancel);
             return form;
         }},
        {"AppGridDlg", [] { return new TAppGridDlg(nullptr, FakeApps()); }},
        {"WaitForm", [] { return WaitWindow(false, false); }},
        {"WaitForm with Cancel", [] { return WaitWindow(true, false); }},
        {"WaitForm with a bar and Cancel", [] { return WaitWindow(true, true); }},
        {"CalendarDialog", [] { return new TCalendarDialog(vdkmacro::TMacroLocale()); }},
        {"CalendarDialog with the date field",
         [] {
             auto* dialog = new TCalendarDialog(vdkmacro::TMacroLocale());
             dialog->SetShowManual(true);
             return dialog;
         }},
        {"InputForm", Make<TInputForm>()},
        {"InputForm of one line",
         [] {
             auto* form = new TInputForm;
             form->SetMode(true);
             return form;
         }},
        {"Formular", [] { return new TFormular(SampleForm(), 600); }},
        {"PasteGridDlg", [] { return new TPasteGridDlg(nullptr, FakeApps()); }},
    };
    for (const TWindowCase& c : cases) {
        // The pointer deletes each window at the end of its pass, so the next one opens without
        // it. A failed expectation does not stop the loop; the output lists the faults under the
        // name of the case.
        std::unique_ptr<QWidget> window(c.make());
        EXPECT_EQ(ShownFaults(window.get()), "") << c.name;
    }
}

TEST(WindowSizes, MacroDialogsShowEveryControlWhole)
{
    TFakeDialogService dialogs;
    int opened = 0;
    // Tries the numbers 0 to 99 without knowing which are in use. A null result means there is no
    // dialog for that number and is not a failure.
    for (int command = 0; command < 100; ++command) {
        std::unique_ptr<vdkmacro::TMacroInsertDialog> dialog = vdkmacro::CreateMacroDialog(command);
        if (!dialog)
            continue;
        ++opened;
        dialog->SetParameters(QString());
        EXPECT_EQ(ShownFaults(dialog.get()), "") << "command " << command;
    }
    // Keeps the test from passing because hardly any dialog was created: 30 opened still fails, 31
    // is the least that passes.
    EXPECT_GT(opened, 30);
}

TEST(WindowSizes, EditorWindowAndItsFramesShowEveryControlWhole)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    // Sizes are read only after the window has really appeared; a timeout ends the test here
    // instead of reporting false layout faults.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    TDataFrames& frames = *f.Program.DataFrames();

    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    // The first of three frames in the same window: the file's root, then a new folder, then a new
    // phrase. The folder is kept in a variable because the search part below selects it again.
    editor->SelectItem(file->RootFolder());
    EXPECT_EQ(Faults(&window), "") << "the file";
    TCustomVdkData* folder = editor->NewItem(vdkdt::Folder, 1005);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(Faults(&window), "") << "a folder";
    ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    EXPECT_EQ(Faults(&window), "") << "a phrase";
    for (TExtendedType kind : {vdkext::Clipboard, vdkext::LastUsed, vdkext::AutoCorrect, vdkext::LastSentence}) {
        // Each kind gets a newly added file, and its frame is opened directly instead of through a
        // selection in the tree. The events are handled before measuring, as Faults does not do
        // that.
        auto* special = vdk::FileAt<TExtendedFile>(f.Program.Library().Add(vdkdt::ExtendedFile, QString(), QString(), true));
        special->SetExType(kind);
        frames.ShowItemFrame(special->RootFolder(), 0);
        QApplication::processEvents();
        EXPECT_EQ(Faults(&window), "") << "special file " << kind;
    }

    // Find and replace, from the editor.
    editor->SelectItem(folder);
    ASSERT_NE(editor->SearchPanel, nullptr);
    editor->SearchPanel->OpenFindReplace(folder);
    TFindRepForm* find = editor->SearchPanel->FindRepForm();
    ASSERT_NE(find, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Faults(find), "") << "find and replace";
    find->close();

    // The about box, as the menu opens it.
    TFakeDialogAnswer about = TFakeDialogAnswer::Button(QDialog::Accepted);
    // Stays at this text if the callback is not run, so the comparison with an empty string fails
    // when no about box was opened.
    std::string aboutFaults = "not shown";
    about.Fill = [&](QDialog* d) { aboutFaults = ShownFaults(d); };
    // The answer has to be queued before the click, since the dialog is opened and measured during
    // About1Click().
    f.Dialogs.Script(about);
    window.About1Click();
    EXPECT_EQ(aboutFaults, "") << "about box";

    window.hide();
    f.Program.Stop();
}

// The editor opens inside the screen, wide enough for its controls, and
// reopens where the user left it, also maximised.
TEST(WindowSizes, EditorReopensWhereTheUserLeftIt)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Covers all screens of the desktop without the space taken by panels. Only the top left
    // corner has to lie in it; the size is checked against the minimum hint instead.
    const QRect screen = window.screen()->availableVirtualGeometry();
    EXPECT_TRUE(screen.contains(window.geometry().topLeft())) << window.x() << "," << window.y();
    EXPECT_GE(window.width(), window.minimumSizeHint().width());
    EXPECT_GE(window.height(), window.minimumSizeHint().height());

    // Differs from the default in position and size, so stored defaults cannot pass by chance. A
    // default of 800x600 on a screen at 0,0 gives 40,30 and 860x620, whose right edge is 899: a
    // screen 1920 wide keeps x at 40, one 800 wide expects 0.
    const QRect left(screen.x() + 40, screen.y() + 30, window.width() + 60, window.height() + 20);
    window.setGeometry(left);
    window.OkBtn->click();
    ASSERT_FALSE(window.isVisible());
    // Read again after the second click below, so it has to refer to the live settings and not to
    // a copy made now.
    const TVdkSettings& settings = window.Settings();
    EXPECT_EQ(QRect(settings.MainLeft(), settings.MainTop(), settings.MainWidth(), settings.MainHeight()), left);
    EXPECT_FALSE(settings.doMaximize());
    window.OpenMain();
    EXPECT_EQ(window.size(), left.size());
    // The platform may shift a window by its frame when it shows it again.
    constexpr int frame = 4;
    EXPECT_NEAR(window.y(), left.y(), frame);
    // A left edge that would put the window past the screen's right edge is not taken.
    EXPECT_NEAR(window.x(), left.right() <= screen.right() ? left.x() : screen.x(), frame);

    // Second round: this time the maximised state has to survive closing and reopening, while the
    // first round expected the flag to be off.
    window.showMaximized();
    window.OkBtn->click();
    EXPECT_TRUE(settings.doMaximize());
    window.OpenMain();
    EXPECT_TRUE(window.isMaximized());
    window.hide();
    f.Program.Stop();
}

// The tree keeps the share of the width the user gave it with the splitter
// when the window is made wider; resizing stores no new share.
TEST(WindowSizes, TreeKeepsTheShareOfTheWidthTheSplitterGaveIt)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Wide enough that the panels' least widths decide nothing.
    const auto widen = [&window](int width) {
        // The splitter gets its new width from the layout some time after the resize. Waiting for
        // both widths keeps later measurements from mixing the old and the new size.
        window.resize(width, window.height());
        return vdktest::waitFor([&] { return window.width() == width && window.Splitter1->width() == width; });
    };
    // With a minimum width of 300 this gives 1200, with 500 it gives 1500.
    const int wide = std::max(1200, 3 * window.minimumWidth());
    ASSERT_TRUE(widen(wide));
    // In a QSplitter, handle 0 is a hidden one before the first panel; handle 1 lies between the
    // first two panels and is the one a user can drag.
    QSplitterHandle* handle = window.Splitter1->handle(1);
    const QPoint grip = handle->rect().center();
    const int before = window.Panel1->width();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip + QPoint(150, 0), 20);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(150, 0), 20);
    // The drag covers 150 pixels but more than 100 is enough, so small losses while dragging do
    // not matter. The share is then compared with the width the panel really has.
    ASSERT_TRUE(vdktest::waitFor([&] { return window.Panel1->width() > before + 100; }));
    const double share = window.Settings().SplX();
    // The setting is a percentage of the splitter's width: a panel of 450 in 1200 is 37.5.
    EXPECT_NEAR(share, window.Panel1->width() * 100.0 / wide, 0.5);

    ASSERT_TRUE(widen(wide + 400));
    // In that example the panel has to grow to about 600 of 1600. If it stayed at 450 the share
    // would be about 28.1, far outside the tolerance.
    EXPECT_NEAR(window.Panel1->width() * 100.0 / (wide + 400), share, 1.0);
    // Compared exactly on purpose: a share worked out again from whole pixels could differ
    // slightly from the one the drag stored.
    EXPECT_EQ(window.Settings().SplX(), share);
    window.hide();
    f.Program.Stop();
}
