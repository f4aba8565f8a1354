// The options dialog in the running program: the same clicks on its pages
// always save the same config.xml, and what they change applies at once.
#include "app/ProgramWiring.h"

#include "controls/ExHotkeyEdit.h"
#include "controls/FakeDialogService.h"
#include "controls/StdSpinEdit.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "shell/ConfigFile.h"
#include "shell/VdkMWnd4.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <utility>
#include <variant>

namespace {

// One user action on a control found by its name: a click, an item chosen,
// text typed (and the field left), a number, or a hotkey pressed.
struct TClick {
    const char* Control;
    std::variant<std::monostate, int, const char*> Value = {};
};

void Act(QDialog* dialog, const TClick& click)
{
    QWidget* w = dialog->findChild<QWidget*>(QLatin1String(click.Control));
    ASSERT_NE(w, nullptr) << click.Control;
    if (auto* hotkey = qobject_cast<TExHotkeyEdit*>(w)) {
        hotkey->SetHotkey(TExShortcut(std::get<int>(click.Value)));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->click();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentIndex(std::get<int>(click.Value));
        emit combo->activated(combo->currentIndex());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(QString::fromUtf8(std::get<const char*>(click.Value)));
        emit edit->editingFinished();
    } else if (auto* spin = qobject_cast<TStdSpinEdit*>(w)) {
        spin->SetPosition(std::get<int>(click.Value));
    } else if (auto* spinBox = qobject_cast<QSpinBox*>(w)) {
        spinBox->setValue(std::get<int>(click.Value));
    } else if (auto* slider = qobject_cast<QSlider*>(w)) {
        slider->setValue(std::get<int>(click.Value));
    } else {
        FAIL() << click.Control << " is no control the test knows";
    }
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A fixed walk over every page; what OK saves is kept in
// tests/app/options-clicks-config.xml. Set VDK_WRITE_EXPECTED=1 to rewrite that
// file after a change that is meant to save something else.
TEST(ProgramOptions, TheSameClicksSaveTheSameConfiguration)
{
    TProgramOnTempFolders f;
    f.Program.MainWindow().Settings().Environment().Now = [] { return TDateTime(46000.25); };
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString sound = f.Dir.path() + "/ding.wav";
    f.Dir.write("ding.wav", QByteArray("RIFF"));

    const TClick clicks[] = {
        // Features, Hotkeys, Dialogs, Sounds.
        {"DoCCCheck"}, {"NoCapsCheck"}, {"AutoSkipCheck"},
        {"LastUsedEdit", 0x4C41}, {"OpenSetHKEdit", 0x6C4F},
        {"BubbleCheck"}, {"ESCOkRadio"},
        {"SoundCheck2"},
        // Synchronisation and backups, network and proxy.
        {"sqlCacheCheck"}, {"BackupCountEdit", 5}, {"BackupEdit", "/home/u/saves"},
        {"DoNetworkCheck"}, {"UDPEdit", 2001}, {"sUDPEdit", 2002},
        {"ManualProxyRadio"}, {"ProxyServEdit", "proxy.example"}, {"ProxyPortEdit", 3128}, {"UsrEdit", "me"},
        // Popups, their colours, hotkeys and quick search.
        {"PopupModeCombo", 2}, {"SortCheck"}, {"SortTypeCombo", 1}, {"SortColCombo", 1}, {"RefineEdit", 4},
        {"MaxCharsEdit", 5}, {"PopupHintEdit", 100}, {"PosCombo", 2}, {"PopupPosCombo", 1},
        {"CustomStyleCheck"},
        {"PopModCombo", 1}, {"PartExecEdit", 0x2070},
        {"qsCaseCheck"}, {"qsInlineExtCheck"},
        // Auto-learn.
        {"AutoPrecCheck"}, {"PrecisionBar", 5}, {"SvSBar", 3}, {"MaxLifeEdit", 30}, {"SentenceSpecCheck"},
        // Expert, delays and paste method, miscellaneous, hidden.
        {"BeforeCharsEdit", "#9 ("}, {"EnterCheck"},
        {"clbLenEdit", 500}, {"MethodCombo", 1}, {"ClbBackupCheck"}, {"pdEdit", 100}, {"RichClbDelayEdit", 200},
        {"FFCheck"},
        {"FormatCombo", 5}, {"MailToRadio"},
        {"TranslatorCombo", 1}, {"TranslatorKeyEdit", "gkey"}, {"ShortenerTokenEdit", "btok"},
        {"AlPopupDelayBar", 300}, {"MvSBar", 2}, {"PrefixEdit", "#"}, {"WatchCheck"},
    };
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog* dialog) {
        for (const TClick& click : clicks)
            Act(dialog, click);
        auto* soundName = dialog->findChild<QLabel*>(QStringLiteral("SoundFileLbl2"));
        ASSERT_NE(soundName, nullptr);
        EXPECT_EQ(soundName->text(), QStringLiteral("ding.wav")) << "the chosen sound is named on its row";
    };
    f.Dialogs.Script(ok);
    f.Dialogs.Script(TFakeDialogAnswer::Ok(sound)); // the sound file chosen for the third sound
    f.Program.MainWindow().OpenSettings(-1, -1);
    EXPECT_EQ(f.Dialogs.Calls().value(0).Caption, "SettingsForm");

    QByteArray saved = ReadFile(f.Program.MainWindow().Config().SaveFileName());
    saved.replace(f.Dir.path().toUtf8(), "TMP");
    // Secrets are scrambled with this computer's key, so their stored form
    // differs between machines: each must read back as typed, and is compared
    // by that.
    const QString key = f.Program.MainWindow().Config().ComputerId;
    for (const auto& [tag, typed] : {std::pair{"ShortenerToken", "btok"}, std::pair{"TranslatorKey", "gkey"}}) {
        const QByteArray open = QByteArray("<") + tag + ">";
        const qsizetype from = saved.indexOf(open);
        const qsizetype to = saved.indexOf(QByteArray("</") + tag + ">", from);
        ASSERT_TRUE(from >= 0 && to > from) << tag;
        const QByteArray stored = saved.mid(from + open.size(), to - from - open.size());
        EXPECT_FALSE(stored.contains(typed)) << tag << " is stored in the clear";
        EXPECT_EQ(TConfigFile::DecodeScrambled(QString::fromUtf8(stored), key), QLatin1String(typed)) << tag;
        saved.replace(from + open.size(), stored.size(), "(scrambled)");
    }
    const QString expectedFile = vdktest::sourceDir() + "/tests/app/options-clicks-config.xml";
    if (qEnvironmentVariableIntValue("VDK_WRITE_EXPECTED") == 1) {
        QFile out(expectedFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(saved);
    }
    EXPECT_EQ(QString::fromUtf8(saved), QString::fromUtf8(ReadFile(expectedFile)));
    f.Program.Stop();
}

// Phrases already loaded decide again whether they are typed or pasted when
// the clipboard length changes, both ways, without a restart.
TEST(ProgramOptions, LoadedPhrasesFollowTheInsertionMethodChosenInTheOptions)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Options test"), QString(), true));
    auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("brb"), QString(), true));
    phrase->SetDataStream(QStringLiteral("be right back"), QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(QStringLiteral("brb"));

    const struct {
        const char* Radio;
        bool Pasted;
    } rows[] = {{"ClbRadio", true}, {"KbkRadio", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Radio);
        TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        ok.Fill = [&](QDialog* dialog) { Act(dialog, {row.Radio}); };
        f.Dialogs.Script(ok);
        f.Program.MainWindow().OpenSettings(-1, -1);
        EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);

        f.Platform.Sink().Events.clear();
        f.Platform.Clipboard().Log.clear();
        f.Platform.Type(QStringLiteral("so brb "));
        if (row.Pasted) {
            ASSERT_TRUE(vdktest::waitFor([&] {
                return f.Platform.Clipboard().Data(QStringLiteral("text/plain")).contains("be right back");
            })) << qPrintable(f.Platform.Clipboard().Log.join(u','));
            EXPECT_FALSE(f.Platform.Sink().TypedText().contains(QStringLiteral("be right back")));
        } else {
            ASSERT_TRUE(vdktest::waitFor([&] {
                return f.Platform.Sink().TypedText().contains(QStringLiteral("be right back"));
            })) << qPrintable(f.Platform.Sink().Events.join(", "));
            EXPECT_TRUE(f.Platform.Clipboard().Log.filter(QStringLiteral("write")).isEmpty());
        }
    }
    f.Program.Stop();
}
