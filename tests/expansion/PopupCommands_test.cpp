// A click on a phrase in a popup and the context menu of a popup row: which
// modifiers copy, which rows the menu offers, and addresses opened through the
// desktop's own interfaces.
#include "DataFakes.h"

#include "data/VdkPhrase.h"
#include "expansion/PopupCommands.h"
#include "platform/fake/FakeShellLauncher.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace vdk;

TEST(PopupCommandsDecisions, ClickModifiers)
{
    struct Row {
        const char* name;
        // A held modifier that also belongs to popupKeys turns the copy off; it is not just masked
        // out. With Ctrl+Shift held and Shift in popupKeys, masking would leave Ctrl and give
        // CopyFormatted, but the last row expects Insert.
        TExShortcut held, popupKeys;
        TPopupClickAction action;
    };
    const Row rows[] = {
        {"plain click", 0, 0, TPopupClickAction::Insert},
        {"Ctrl copies with formatting", hkCtrl, 0, TPopupClickAction::CopyFormatted},
        {"Ctrl+Shift copies plain text", hkCtrl | hkShift, 0, TPopupClickAction::CopyPlain},
        {"Shift pastes without formatting", hkShift, 0, TPopupClickAction::InsertPlain},
        {"Ctrl as the popup modifier inserts", hkCtrl, hkCtrl, TPopupClickAction::Insert},
        {"Shift of the execute key with Ctrl", hkCtrl | hkShift, hkShift, TPopupClickAction::Insert},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PopupClickAction(true, r.held, r.popupKeys), r.action) << r.name;
    // With true as the first argument, Ctrl copies with formatting, as in the second row; false
    // marks an item that is no phrase, and that outranks the modifiers.
    EXPECT_EQ(PopupClickAction(false, hkCtrl, 0), TPopupClickAction::Insert) << "a counter is never copied";
}

TEST(PopupCommandsDecisions, ContextMenuRows)
{
    TDataPopupInput mail;
    mail.isPhrase = true;
    mail.hiddenMode = true;
    mail.urlType = 0;
    mail.url = QStringLiteral("ann@www.example.org");
    TDataPopupRows r = DataPopupRows(mail);
    EXPECT_TRUE(r.open);
    EXPECT_TRUE(r.openDomain);
    EXPECT_EQ(r.domainUrl, QStringLiteral("http://www.example.org"));
    EXPECT_FALSE(r.openFolder);
    EXPECT_TRUE(r.copyPlain);
    EXPECT_FALSE(r.copy) << "formatted copy only for rich phrases";

    mail.hiddenMode = false;
    r = DataPopupRows(mail);
    EXPECT_FALSE(r.open) << "addresses open only in hidden mode";
    EXPECT_FALSE(r.openDomain);

    TDataPopupInput file;
    file.isPhrase = file.hiddenMode = true;
    file.urlType = 2;
    file.url = QStringLiteral("/home/ann/notes/todo.txt");
    file.canChange = true;
    r = DataPopupRows(file);
    EXPECT_TRUE(r.openFolder);
    EXPECT_EQ(r.folderPath, QStringLiteral("/home/ann/notes"));
    EXPECT_TRUE(r.placeOnDesktop);

    TDataPopupInput folder;
    folder.isFolder = true;
    folder.canChange = true;
    folder.toolbarVisible = true;
    r = DataPopupRows(folder);
    EXPECT_FALSE(r.copyPlain);
    EXPECT_FALSE(r.pastePlain);
    EXPECT_TRUE(r.placeChecked);
}

namespace {

// Stands in for the application behind TPopupCommands. Actions are written to Calls as short
// strings in the order they arrive; questions are answered with fixed values or from the public
// fields.
class FakeCommandsHost : public IPopupCommandsHost {
public:
    QStringList Calls;
    TExShortcut Held = 0;
    QString Choose; // object name of the action to trigger
    // Names add up over the menus one host has run, because nothing here empties the list; an
    // absence check therefore covers the earlier menus too.
    QStringList Visible;
    void CopyPhraseToClipboard(TVdkData* item, bool withFormat) override
    {
        Calls << QStringLiteral("copy %1 %2").arg(item->Description()).arg(withFormat);
    }
    void InsertPhrase(TVdkData* item, bool plain) override
    {
        Calls << QStringLiteral("insert %1 %2").arg(item->Description()).arg(plain);
    }
    void HidePopups() override { Calls << QStringLiteral("hide"); }
    bool HiddenMode() const override { return true; }
    TExShortcut PopupKeys() const override { return 0; }
    TExShortcut HeldModifiers() const override { return Held; }
    bool ToolbarVisible(TCustomVdkFolder*) const override { return false; }
    void ToggleFolderToolbar(TCustomVdkFolder* f) override { Calls << QStringLiteral("toolbar ") + f->Description(); }
    // Runs no event loop: it notes the rows a user would see and triggers the chosen one at once,
    // so a test can check the outcome right after PopupRightClick.
    void ExecMenu(QMenu& menu, const QPoint&) override
    {
        for (QAction* a : menu.actions()) {
            if (a->isVisible() && !a->isSeparator())
                Visible << a->objectName();
            if (a->objectName() == Choose)
                a->trigger();
        }
    }
    void EditItem(TCustomVdkData* item) override { Calls << QStringLiteral("edit ") + item->Description(); }
    void TargetProgram(QString& program, QString& caption) override
    {
        program = QStringLiteral("kate");
        caption = QStringLiteral("notes.txt");
    }
    // The rule dialog: what it was opened with, and the answer the test chose.
    bool DialogOk = true;
    QString Opened;
    // Leaves both lists as they came in, though they are passed by reference. What the phrase
    // holds after OK is therefore what the command prepared before the dialog opened.
    bool EditAppLists(QString& allowed, QString& declined, const QString& program, const QString& caption,
                      bool inAllowed) override
    {
        // The four texts go in by one call, then the number takes the remaining %5. An empty
        // caption leaves its blanks, hence the two before the last digit in some expected strings.
        Opened = QStringLiteral("%1 / %2 / %3 %4 %5").arg(allowed, declined, program, caption).arg(int(inAllowed));
        return DialogOk;
    }
    void AppRulesChanged(TVdkData* item) override { Calls << QStringLiteral("rules ") + item->Description(); }
    bool ConfigAllowed() const override { return true; }
    bool QuickSearchOn() const override { return true; }
    void OpenQuickSearchSettings() override { Calls << QStringLiteral("quick search settings"); }
};

// The phrase "docs" in the folder "Links" of a phrase file.
struct TLinksLibrary {
    FakeRoot Root;
    TVdkPhrase* Phrase = nullptr;
    // Registration comes before Add is asked for a vdkdt::Phrase, and the cast relies on getting a
    // TVdkPhrase back. It runs again for each library built, so it has to bear repeated calls.
    TLinksLibrary()
    {
        vdkdata::RegisterPhraseClasses();
        auto* file = new FakeFile(&Root);
        Root.InsertAfter(nullptr, file, false);
        TVdkFolder* folder = AddFolder(file, QStringLiteral("Links"));
        Phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QStringLiteral("docs"), QString(), false));
    }
};

} // namespace

TEST(PopupCommands, ClickAndContextMenuCommands)
{
    TLinksLibrary library;
    TVdkPhrase* phrase = library.Phrase;
    phrase->SetDataStream(QStringLiteral("write to ann@example.org today"), QString(), QString(), nullptr, nullptr,
                          QString(), QString());
    FakeCommandsHost host;
    // Not handed to commands, yet the opened addresses turn up in its Calls, so it has to exist
    // before a menu row that opens something is triggered.
    TFakeShellLauncher shell;
    TPopupCommands commands(host);

    commands.PopupClick(nullptr, phrase);
    host.Held = hkShift;
    commands.PopupClick(nullptr, phrase);
    host.Held = hkCtrl | hkShift;
    commands.PopupClick(nullptr, phrase);
    // Held was 0, then Shift, then Ctrl+Shift. Comparing the whole list also fixes the order and
    // shows that these clicks record nothing else, such as a hide.
    EXPECT_EQ(host.Calls, (QStringList{QStringLiteral("insert docs 0"), QStringLiteral("insert docs 1"),
                                       QStringLiteral("copy docs 0")}));

    host.Calls.clear();
    host.Choose = QStringLiteral("OpenPhrasePathMenu");
    commands.PopupRightClick(phrase, 10, 10);
    EXPECT_TRUE(host.Visible.contains(QStringLiteral("OpenPhraseDomainMenu")));
    EXPECT_FALSE(host.Visible.contains(QStringLiteral("OpenPhraseFolderMenu")));
    host.Choose = QStringLiteral("OpenPhraseDomainMenu");
    commands.PopupRightClick(phrase, 10, 10);
    QStringList opened;
    for (const TFakeShellLauncher::TCall& call : shell.Calls)
        opened << call.Kind + QLatin1Char(' ') + call.Program;
    EXPECT_EQ(opened, (QStringList{QStringLiteral("open mailto:ann@example.org"),
                                   QStringLiteral("open http://www.example.org")}))
        << "addresses go to the desktop as URLs, never through a command line";

    host.Choose = QStringLiteral("FloatDataMenu");
    commands.PopupRightClick(phrase, 10, 10);
    EXPECT_EQ(host.Calls.last(), QStringLiteral("toolbar Links")) << "a phrase places its folder";
}

// The application-rule commands on a row: the program in front goes into the
// list the command names; OK keeps the dialog's lists, Cancel changes nothing.
TEST(PopupCommands, ApplicationRulesOfARow)
{
    TLinksLibrary library;
    TVdkPhrase* phrase = library.Phrase;
    struct Row {
        const char* name;
        TAppRuleCommand command;
        bool ok;
        const char* opened;            // allowed / declined / program caption inAllowed
        const char* allowed, *declined; // the item's lists afterwards
    };
    // Each row starts with mail in the declined list. Ignore adds kate behind a bar, giving
    // mail|kate, and passes 0 for inAllowed; OnlyHere puts kate in the allowed list and passes 1.
    // Edit leaves the lists alone and passes the window caption as well.
    const Row rows[] = {
        {"ignore, OK", TAppRuleCommand::Ignore, true, " / mail|kate / kate  0", "", "mail|kate"},
        {"ignore, Cancel", TAppRuleCommand::Ignore, false, " / mail|kate / kate  0", "", "mail"},
        {"only here, OK", TAppRuleCommand::OnlyHere, true, "kate / mail / kate  1", "kate", "mail"},
        {"edit picks out the window", TAppRuleCommand::Edit, true, " / mail / kate notes.txt 1", "", "mail"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The phrase is shared by the rows, so both lists are set back first; otherwise the kate
        // kept by one OK would show up in the next row.
        phrase->SetAllowedApps(QString());
        phrase->SetDeclinedApps(QStringLiteral("mail"));
        FakeCommandsHost host;
        host.DialogOk = row.ok;
        TPopupCommands commands(host);
        // Set by hand in place of a right click: the three click handlers below take the phrase to
        // work on from here.
        commands.IgnoredPhrase = phrase;
        if (row.command == TAppRuleCommand::Ignore)
            commands.NoPhraseInAppMenuClick();
        else if (row.command == TAppRuleCommand::OnlyHere)
            commands.OnlyDataAppMenuClick();
        else
            commands.EditDataAppsMenuClick();
        EXPECT_EQ(host.Opened, QString::fromLatin1(row.opened));
        EXPECT_EQ(phrase->AllowedApps(), QString::fromLatin1(row.allowed));
        EXPECT_EQ(phrase->DeclinedApps(), QString::fromLatin1(row.declined));
        EXPECT_EQ(host.Calls.contains(QStringLiteral("rules docs")), row.ok);
    }

    // The context menu offers editing the item and its rules, and the quick-search settings.
    FakeCommandsHost host;
    TPopupCommands commands(host);
    host.Choose = QStringLiteral("EditDataMenu");
    commands.PopupRightClick(phrase, 10, 10);
    EXPECT_TRUE(host.Visible.contains(QStringLiteral("EditDataAppsMenu")));
    EXPECT_TRUE(host.Visible.contains(QStringLiteral("QSOptsMenu")));
    EXPECT_FALSE(host.Visible.contains(QStringLiteral("IgnoreDataAppMenu")));
    EXPECT_EQ(host.Calls.last(), QStringLiteral("edit docs"));
}
