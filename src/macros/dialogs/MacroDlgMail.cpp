/*
 * Turns command parameter texts into filled-in dialogs and back. A constructor builds the fields,
 * SetParameters splits an existing text with ReadDialogOptions and spreads the values over them,
 * and GetParameters joins the fields into a text again. Values come back by their position in the
 * option list given to the reader, so a list and the indexes used with it must change together.
 * The language table plays the same part for the translation dialog, where combo positions double
 * as table positions.
 */
#include "macros/dialogs/MacroDlgMail.h"

#include "controls/ControlTexts.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vdkmacro {

namespace {

// SetParameters addresses these entries by position: -to is 0, -attach is 4, -send is 6 and -html
// is 7. An entry inserted in the middle shifts the numbers behind it. The two flags stand alone
// without a value, so they are asked for with Has and not with Value.
const QList<TDialogOption> kMailOptions = {{QStringLiteral("-to")},      {QStringLiteral("-cc")},
                                           {QStringLiteral("-bcc")},     {QStringLiteral("-subject")},
                                           {QStringLiteral("-attach")},  {QStringLiteral("-body")},
                                           {QStringLiteral("-send"), TOptionValue::Flag},
                                           {QStringLiteral("-html"), TOptionValue::Flag}};

// " keyword value" when the value is not empty.
QString Lead(const char* keyword, const QWidget* field)
{
    // The separating blank belongs to the front of the piece, so results can be chained with + and
    // an empty field leaves no stray blank between its neighbours.
    const QString value = FieldText(field);
    return value.isEmpty() ? QString()
                           : QLatin1Char(' ') + QString::fromLatin1(keyword) + QLatin1Char(' ') + EscapeMacroValue(value);
}

// Pairs the name shown in the combos with the code written into the parameters.
struct TLanguage {
    const char* Name;
    const char* Code;
};
// The order of the rows matters: both combos are filled from it, so row n is item n of the target
// combo and item n + 1 of the source combo.
const TLanguage kLanguages[] = {
    {"Chinese", "zh"}, {"Dutch", "nl"},    {"English", "en"}, {"French", "fr"},  {"German", "de"},  {"Italian", "it"},
    {"Japanese", "ja"}, {"Polish", "pl"}, {"Russian", "ru"}, {"Serbian", "sr"}, {"Spanish", "es"}, {"Ukrainian", "uk"},
};
// Row of English in the table, used as the preset target. It has to move along when a row is
// inserted before it.
constexpr int kEnglish = 2;

// Searches the table row by row without regard to case, so "EN" and "en" both give 2. An empty or
// unknown code gives -1, which callers must test before using it as an index.
int LanguageOf(const QString& code)
{
    for (int i = 0; i < int(std::size(kLanguages)); ++i)
        if (code.compare(QLatin1String(kLanguages[i].Code), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// The kind is used here and not stored. Controls a kind does not have keep their null pointers
// from the header, and the other methods test those pointers to learn what the dialog offers.
TMailForm::TMailForm(int kind, QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(kind == 0 ? QStringLiteral("MailForm") : kind == 1 ? QStringLiteral("MailFormMAPI")
                                                                      : QStringLiteral("MailFormOL"));
    SetCaption(1230);
    SetHelp("email");
    SetResizable(true);
    ToEdit = Labeled("Label1", 1231, EditField("ToEdit"));
    CCEdit = Labeled("Label2", 1232, EditField("CCEdit"));
    BccEdit = Labeled("Label3", 1233, EditField("BccEdit"));
    SubjEdit = Labeled("Label4", 1234, EditField("SubjEdit"));
    if (kind > 0) {
        AttachEdit = EditField("AttachEdit");
        fOpenBtn = vdkctl::MakePart<QPushButton>(this, "OpenBtn");
        fOpenBtn->setText(QStringLiteral("..."));
        connect(fOpenBtn, &QPushButton::clicked, this, &TMailForm::AddAttachmentFiles);
        AddLabel("Label5", 1235);
        AddField(Row({AttachEdit, fOpenBtn}, {1, 0}));
    }
    AddLabel("BodyLbl", 6806);
    BodyMemo = AddField(MemoField("BodyMemo", 5), true);
    // Without wrapping, a line break seen in the box is one that is really in the body.
    BodyMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (kind > 0) {
        SendCheck = NewCheck("SendCheck", 1237, "Send immediately");
        if (kind == 2) {
            HTMLCheck = NewCheck("HTMLCheck", 1236, "Create as HTML");
            AddField(Row({SendCheck, HTMLCheck}));
        } else {
            AddField(SendCheck);
        }
    }
    // The kinds with attachments and check boxes have more rows and need the greater height.
    if (kind > 0)
        setMinimumSize(311, 401);
    else
        setMinimumSize(311, 281);
}

// Needs AttachEdit, which is null for kind 0; the button that calls this exists just for the other
// kinds.
void TMailForm::AddAttachmentFiles()
{
    // Only names are chosen: nothing is opened.
    for (const QString& file : DialogService().OpenFileNames(QString(), QStringLiteral("All Files|*.*"))) {
        // The field is read again for every file, so names pile up behind what is there: "a.txt"
        // plus the picks b.txt and c.txt becomes "a.txt|b.txt|c.txt". An empty list of picks
        // leaves the field alone.
        QString text = AttachEdit->text();
        if (!text.isEmpty())
            text += QLatin1Char('|');
        AttachEdit->setText(text + file);
    }
}

QString TMailForm::GetParameters()
{
    // The recipient opens the text and so has no blank in front. When it is empty, the text starts
    // with the blank of the next piece, as in " -subject Hi".
    QString text = FieldText(ToEdit).isEmpty() ? QString() : QStringLiteral("-to ") + EscapeMacroValue(FieldText(ToEdit));
    text += Lead("-cc", CCEdit) + Lead("-bcc", BccEdit) + Lead("-subject", SubjEdit);
    if (AttachEdit)
        text += Lead("-attach", AttachEdit);
    text += Lead("-body", BodyMemo);
    // The flags may stand in another order than in kMailOptions, because reading goes by list
    // position and not by place in the text.
    if (HTMLCheck && HTMLCheck->isChecked())
        text += QStringLiteral(" -html");
    if (SendCheck && SendCheck->isChecked())
        text += QStringLiteral(" -send");
    return text;
}

void TMailForm::SetParameters(const QString& value)
{
    // One list serves the three kinds, so -attach, -send and -html are recognised even where the
    // dialog has no control for them; their values are then not shown and not written back.
    const TDialogOptionsRead read = ReadDialogOptions(value, kMailOptions, true);
    SetFieldText(ToEdit, read.Value(0));
    SetFieldText(CCEdit, read.Value(1));
    SetFieldText(BccEdit, read.Value(2));
    SetFieldText(SubjEdit, read.Value(3));
    if (AttachEdit)
        SetFieldText(AttachEdit, read.Value(4));
    SetFieldText(BodyMemo, read.Value(5));
    // A missing flag clears the box, so nothing remains from an earlier text.
    if (SendCheck)
        SendCheck->setChecked(read.Has(6));
    if (HTMLCheck)
        HTMLCheck->setChecked(read.Has(7));
}

TMacroDlgTwitter::TMacroDlgTwitter(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgTwitter"));
    SetCaption(1256);
    SetHelp("twitter");
    SetResizable(true);
    AddTip(1265);
    UsrEdit = Labeled("UsrLbl", 1257, EditField("UsrEdit"));
    // A password is not shown on screen.
    PassEdit = Labeled("PassLbl", 1258, EditField("PassEdit"));
    // The echo mode changes the display alone; text() still returns what was typed.
    PassEdit->setEchoMode(QLineEdit::Password);
    StatusMemo = Labeled("StatusLbl", 1259, MemoField("StatusMemo", 3), true);
    setMinimumSize(270, 300);
}

QString TMacroDlgTwitter::GetParameters()
{
    return TParamWriter()
        .Part(QStringLiteral("-usr"), FieldText(UsrEdit))
        .Part(QStringLiteral("-pass"), FieldText(PassEdit))
        .Part(QStringLiteral("-text"), FieldText(StatusMemo))
        .Text();
}

void TMacroDlgTwitter::SetParameters(const QString& value)
{
    // This list runs in the reverse order of writing, so index 0 is the status text and index 2
    // the user.
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-text")}, {QStringLiteral("-pass")}, {QStringLiteral("-usr")}});
    SetFieldText(StatusMemo, read.Value(0));
    SetFieldText(PassEdit, read.Value(1));
    SetFieldText(UsrEdit, read.Value(2));
}

TMacroDlgBitly::TMacroDlgBitly(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgBitly"));
    SetCaption(1790);
    SetHelp("bitly");
    SetResizable(true);
    AddTip(1794);
    UsrEdit = Labeled("UsrLbl", 1791, EditField("UsrEdit"));
    // An API key is a secret like a password.
    PassEdit = Labeled("PassLbl", 1792, EditField("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    UrlMemo = Labeled("StatusLbl", 1793, MemoField("UrlMemo", 2), true);
    setMinimumSize(312, 300);
}

QString TMacroDlgBitly::GetParameters()
{
    return TParamWriter()
        .Part(QStringLiteral("-usr"), FieldText(UsrEdit))
        .Part(QStringLiteral("-apikey"), FieldText(PassEdit))
        .Part(QStringLiteral("-url"), FieldText(UrlMemo))
        .Text();
}

void TMacroDlgBitly::SetParameters(const QString& value)
{
    const TDialogOptionsRead read =
        ReadDialogOptions(value, {{QStringLiteral("-url")}, {QStringLiteral("-apikey")}, {QStringLiteral("-usr")}});
    // A text without a known option is taken whole as the address to shorten, and the user and key
    // fields stay as they are.
    if (!read.Found.contains(true)) {
        SetFieldText(UrlMemo, value);
        return;
    }
    SetFieldText(UrlMemo, read.Value(0));
    SetFieldText(PassEdit, read.Value(1));
    SetFieldText(UsrEdit, read.Value(2));
}

TMacroDlgTranslate::TMacroDlgTranslate(QWidget* parent) : TMacroInsertDialog(parent)
{
    setObjectName(QStringLiteral("MacroDlgTranslate"));
    SetCaption(1795);
    SetHelp("gtranslate");
    SetResizable(true);
    AddTip(1799);
    TextMemo = Labeled("TextLbl", 1796, MemoField("TextMemo", 3), true);
    FromEdit = Labeled("FromLbl", 1797, ComboField("FromEdit", false));
    ToEdit = Labeled("ToLbl", 1798, ComboField("ToEdit", false));
    // This extra first item stands for "no source language" and shifts the languages behind it by
    // one. The literal steps in when the caption comes back empty.
    FromEdit->addItem(vdkctl::GetCaption(1855).isEmpty() ? QStringLiteral("(detect)") : vdkctl::GetCaption(1855));
    for (const TLanguage& language : kLanguages) {
        FromEdit->addItem(QString::fromLatin1(language.Name));
        ToEdit->addItem(QString::fromLatin1(language.Name));
    }
    FromEdit->setCurrentIndex(0);
    ToEdit->setCurrentIndex(kEnglish);
    setMinimumSize(318, 318);
}

QString TMacroDlgTranslate::GetParameters()
{
    // Takes off the extra first item: item 0 becomes -1 and yields an empty code, while item 3
    // becomes row 2, "en".
    const int from = FromEdit->currentIndex() - 1;
    // The target combo has no extra item, so its index is the row itself; -1, no selection, must
    // not reach the table.
    const int to = ToEdit->currentIndex();
    return TParamWriter()
        .Part(QStringLiteral("-text"), FieldText(TextMemo))
        .Plain(QStringLiteral("-fromlang"), from >= 0 ? QString::fromLatin1(kLanguages[from].Code) : QString())
        .Plain(QStringLiteral("-tolang"), to >= 0 ? QString::fromLatin1(kLanguages[to].Code) : QString())
        .Text();
}

void TMacroDlgTranslate::SetParameters(const QString& value)
{
    const TDialogOptionsRead read = ReadDialogOptions(
        value, {{QStringLiteral("-text")}, {QStringLiteral("-fromlang")}, {QStringLiteral("-tolang")}});
    SetFieldText(TextMemo, read.Value(0));
    // A missing or unknown code leaves the combo at its present choice, on a new dialog the
    // preset. "en" is row 2 and selects item 3 here, but item 2 in the target combo below.
    if (const int from = LanguageOf(read.Value(1)); from >= 0)
        FromEdit->setCurrentIndex(from + 1);
    if (const int to = LanguageOf(read.Value(2)); to >= 0)
        ToEdit->setCurrentIndex(to);
}

} // namespace vdkmacro
