/*
 * Lets the user name a database location as a computer plus a path or alias. Free functions check,
 * join and split the location text, and the dialog feeds them from its fields: each edit or choice
 * runs UpdateOk, which enables OK only when both halves pass. A network search started by the
 * constructor adds names to the computer list; names that arrive while the list is open wait in
 * TempList until it closes. The flag fTyped decides whether the shown name counts as a list item
 * or as the user's own text.
 */
#include "controls/SQLPathDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/HelpButton.h"
#include "core/PathHelpers.h"
#include "platform/ComputerSearch.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QValidator>

namespace vdksqlpath {

namespace {

// A host name of letters, digits and hyphens in dot-separated labels, the
// last of which is not a number (a short dotted number is a mistyped address).
bool IsHostName(const QString& text)
{
    // A label has 1 to 63 characters and no hyphen at either end: "nas-1" matches, "-nas" does
    // not.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (text.size() > 253)
        return false;
    // Empty parts are kept, so "a..b" and "a." fail on an empty label.
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch())
            return false;
    bool numeric = false;
    // "192.168.1" is refused here, as its last label reads as the number 1.
    labels.last().toUInt(&numeric);
    return !numeric;
}

} // namespace

// Items of the list are judged by index alone. Only a typed name, index -1, gets as far as the
// text checks.
bool ComputerValid(int compIndex, const QString& compText)
{
    if (compIndex == ciLocal || compIndex >= ciFirstFound)
        return true;
    if (compIndex == ciPlaceholder || compIndex == ciSeparator)
        return false;
    QString name = compText.trimmed();
    // A server on another port is "server/port".
    if (const qsizetype slash = name.indexOf(QLatin1Char('/')); slash >= 0) {
        // "server/3051" passes with the name cut to "server"; "server/" and "server/70000" fail,
        // the first for want of a number and the second for its range.
        bool numeric = false;
        const uint port = name.mid(slash + 1).toUInt(&numeric);
        if (!numeric || port == 0 || port > 65535)
            return false;
        name.truncate(slash);
    }
    if (name.isEmpty())
        return false;
    // Host-name rules apply to dotted names only: "my_pc" passes here, while the underscore in
    // "my_pc.lan" fails the label pattern.
    if (!name.contains(QLatin1Char('.')))
        return true;
    return vdk::IsIPAddress(name) || IsHostName(name);
}

bool PathValid(int pathKind, const QString& pathText, const QStringList& defaultTexts)
{
    const QString path = pathText.trimmed();
    if (path.isEmpty() || defaultTexts.contains(path))
        return false;
    // An alias is a bare name, so either kind of slash rules it out.
    if (pathKind == pkAlias)
        return !path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\'));
    return vdk::LooksLikePath(path);
}

// Only a typed or found computer gives a prefix: index 3 with "nas" and "/db/a" makes "nas:/db/a".
// The three fixed items, or a blank name, leave the path alone.
QString ComposeLocation(int compIndex, const QString& compText, const QString& pathText)
{
    QString result;
    if (compIndex < 0 || compIndex >= ciFirstFound) {
        const QString computer = compText.trimmed();
        if (!computer.isEmpty())
            result = computer + QLatin1Char(':');
    }
    return result + pathText.trimmed();
}

// Splits at the first colon if it ends a computer's name. In "server/3051:/db/a" the slash is at 6
// and the colon at 11; the text between them is a number, so the computer is "server/3051" and the
// path "/db/a". In "/data/a:b" the slash is at 0, so the whole text is a local path.
TSplitLocation SplitLocation(const QString& location)
{
    TSplitLocation result;
    const qsizetype colon = location.indexOf(QLatin1Char(':'));
    const qsizetype slash = location.indexOf(QLatin1Char('/'));
    // A colon after the first "/" belongs to the path, unless the "/" names
    // the server's port ("server/3051:path"); one at position 2 is a drive
    // letter of a location written on Windows.
    bool portBefore = false;
    if (slash > 0 && slash < colon)
        location.mid(slash + 1, colon - slash - 1).toUInt(&portBefore);
    if (colon < 0 || colon == 1 || (slash >= 0 && slash < colon && !portBefore)) {
        result.Path = location;
    } else {
        result.Local = false;
        result.Computer = location.left(colon);
        result.Path = location.mid(colon + 1);
    }
    // The kind is not stored in the text but read from the path part: "nas:books" gives the alias
    // "books".
    const bool alias = !result.Path.contains(QLatin1Char('/')) && !result.Path.contains(QLatin1Char('\\'));
    result.PathKind = alias ? pkAlias : pkPath;
    return result;
}

} // namespace vdksqlpath

using namespace vdksqlpath;

namespace {

// ":" separates the computer from the path and "\" would start one: neither
// can be part of a computer's name. One "/" names the server's port, and
// only digits follow it.
class TComputerNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the edit refuse the keystroke. With "nas/30" typed, a letter or a second "/"
    // is refused, as neither is a digit. An empty text is acceptable here; ComputerValid turns it
    // down later.
    State validate(QString& input, int&) const override
    {
        const qsizetype slash = input.indexOf(QLatin1Char('/'));
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c == QLatin1Char(':') || c == QLatin1Char('\\') || (slash >= 0 && i > slash && !c.isDigit()))
                return Invalid;
        }
        return slash == 0 ? Invalid : Acceptable;
    }
};

} // namespace

void TSQLPathDlg::TCompCombo::showPopup()
{
    // Set before the list opens, so that a name arriving from then on is held back.
    fDropped = true;
    QComboBox::showPopup();
}

void TSQLPathDlg::TCompCombo::hidePopup()
{
    QComboBox::hidePopup();
    // Cleared before the callback, which runs with the list closed and may add items. Qt can also
    // call hidePopup with no list open; the callback then finds TempList empty and does nothing.
    fDropped = false;
    if (OnCloseUp)
        OnCloseUp();
}

TSQLPathDlg::TSQLPathDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("SQLPathDlg"));
    OkBtn->setObjectName(QStringLiteral("OKBtn"));
    AnimImg = new QProgressBar(this);
    AnimImg->setObjectName(QStringLiteral("AnimImg"));
    // A busy indicator while the network is searched.
    AnimImg->setRange(0, 0);
    AnimImg->setTextVisible(false);
    AnimImg->setFixedSize(S(24), S(12));
    PromtLbl = new QLabel(this);
    PromtLbl->setObjectName(QStringLiteral("PromtLbl"));
    PromtLbl->setWordWrap(true);
    CompCombo = new TCompCombo(this);
    CompCombo->setObjectName(QStringLiteral("CompCombo"));
    CompCombo->setEditable(true);
    // Enter on a typed name must not add an item, since the rules rely on fixed item positions.
    CompCombo->setInsertPolicy(QComboBox::NoInsert);
    CompCombo->setValidator(new TComputerNameValidator(CompCombo));
    CompCombo->setProperty("vdkTag", 2435);
    // The order must match ciPlaceholder and ciLocal, as that of the path kinds below must match
    // pkPath and pkAlias.
    CompCombo->addItems({QStringLiteral("Computer name or IP address"), QStringLiteral("Local")});
    PathCombo = new QComboBox(this);
    PathCombo->setObjectName(QStringLiteral("PathCombo"));
    PathCombo->setProperty("vdkTag", 2437);
    PathCombo->addItems({QStringLiteral("Path"), QStringLiteral("Alias")});
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->setAutoDefault(false);
    HelpBtn->HelpKeyword = QStringLiteral("sql");
    ButtonBox->addButton(HelpBtn, QDialogButtonBox::HelpRole);
    // Without a completer a typed name stays as typed and is not extended to a listed one.
    CompCombo->setCompleter(nullptr);
    CompCombo->setMinimumWidth(S(220));
    PathEdit->setMinimumWidth(S(220));
    PathCombo->setMinimumWidth(S(80));
    fFields = new QWidget(this);
    auto* grid = new QGridLayout(fFields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(S(8));
    grid->setVerticalSpacing(S(8));
    grid->addWidget(AnimImg, 0, 0, Qt::AlignCenter);
    grid->addWidget(CompCombo, 0, 1);
    grid->addWidget(PathCombo, 1, 0);
    grid->addWidget(PathEdit, 1, 1);
    grid->setColumnStretch(1, 1);
    vdkctl::ApplyTags(this);
    // The first values are set before the signals are connected, so the handlers do not run on a
    // half-built dialog; UpdateOk is called once at the end instead.
    CompCombo->setCurrentIndex(ciPlaceholder);
    PathCombo->setCurrentIndex(pkPath);
    PathEdit->setText(vdkctl::TranslateStr(2439));

    // Typing makes the name the user's own; picking an item makes it that item again.
    connect(CompCombo->lineEdit(), &QLineEdit::textEdited, this, [this] {
        fTyped = true;
        UpdateOk();
    });
    connect(CompCombo, &QComboBox::activated, this, [this] {
        fTyped = false;
        UpdateOk();
    });
    connect(CompCombo, &QComboBox::currentTextChanged, this, [this] { UpdateOk(); });
    connect(PathEdit, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
    connect(PathCombo, &QComboBox::currentIndexChanged, this, [this] { PathKindChanged(); });
    CompCombo->OnCloseUp = [this] {
        if (TempList.isEmpty())
            return;
        // With only the two fixed items present, the separator takes index 2 and the first found
        // name index 3, which is ciFirstFound. ComputerFound keeps the same rule.
        if (CompCombo->count() < ciFirstFound)
            CompCombo->addItem(QStringLiteral("-"));
        CompCombo->addItems(TempList);
        TempList.clear();
    };

    // Started last, because its callbacks use CompCombo and AnimImg.
    fSearch = vdk::NewComputerSearch();
    fSearch->Start([this](const QString& name, const QString&) { ComputerFound(name); },
                   [this] { AnimImg->hide(); });
    UpdateOk();
    Arrange();
}

TSQLPathDlg::~TSQLPathDlg()
{
    // The search goes first, so that a late answer reaches nobody.
    fSearch.reset();
    // The combo box outlives this part of the dialog: closing its list on the
    // way out must not call back into it.
    CompCombo->OnCloseUp = nullptr;
}

QStringList TSQLPathDlg::DefaultPathTexts() const
{
    return {vdkctl::TranslateStr(2439), vdkctl::TranslateStr(2440)};
}

int TSQLPathDlg::ComputerIndex() const
{
    // The combo box keeps the index of the last chosen item while the user types over its text, so
    // the flag has to override it.
    return fTyped ? -1 : CompCombo->currentIndex();
}

QString TSQLPathDlg::SelectedPath() const
{
    return ComposeLocation(ComputerIndex(), CompCombo->currentText(), PathEdit->text());
}

void TSQLPathDlg::SetSelectedPath(const QString& path)
{
    // An empty location leaves the fields and their hints as they are.
    if (path.isEmpty())
        return;
    const TSplitLocation parts = SplitLocation(path);
    if (parts.Local) {
        CompCombo->setCurrentIndex(ciLocal);
        fTyped = false;
    } else {
        // Goes before the text, because choosing index -1 clears the edit.
        CompCombo->setCurrentIndex(-1);
        CompCombo->setEditText(parts.Computer);
        fTyped = true;
    }
    // The kind goes before the path: PathKindChanged may put a hint into the edit, and the stored
    // path then replaces it.
    PathCombo->setCurrentIndex(parts.PathKind);
    PathEdit->setText(parts.Path);
    // The signals above may have run UpdateOk with the old fTyped, so the final state is worked
    // out here.
    UpdateOk();
}

void TSQLPathDlg::ComputerFound(const QString& name)
{
    if (name.isEmpty())
        return;
    // Adding items under an open list would change it while the user is choosing.
    if (CompCombo->DroppedDown()) {
        TempList.append(name);
        return;
    }
    if (CompCombo->count() < ciFirstFound)
        CompCombo->addItem(QStringLiteral("-"));
    CompCombo->addItem(name);
}

// The hint's text number is 2439 plus the kind, so 2439 for a path and 2440 for an alias;
// DefaultPathTexts must list the same two.
void TSQLPathDlg::PathKindChanged()
{
    const QString text = PathEdit->text().trimmed();
    // Only the prefilled hint follows the kind; what the user typed stays.
    if (text.isEmpty() || DefaultPathTexts().contains(text))
        PathEdit->setText(vdkctl::TranslateStr(2439 + PathCombo->currentIndex()));
    PathEdit->setFocus();
    UpdateOk();
}

void TSQLPathDlg::UpdateOk()
{
    // The hints are passed along so that an untouched path edit keeps OK disabled.
    OkBtn->setEnabled(ComputerValid(ComputerIndex(), CompCombo->currentText())
                      && PathValid(PathCombo->currentIndex(), PathEdit->text(), DefaultPathTexts()));
}

void TSQLPathDlg::Arrange()
{
    LayRows({{PromtLbl, 0, S(12)}, {fFields}}, S(360), S(16), S(10));
}
