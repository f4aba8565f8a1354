/*
 * A four-page dialog that offers to bring in phrases from other programs and to learn from sent
 * mail. DoImportWizard asks the finder for sources, Prepare fills the rows from them, and exec
 * hands control to the Next button, whose NextPage gathers the ticked sources into one TWizardRun
 * for the RunImports callback. fSources holds the paths the rows stand for, fPage the page in
 * view, and fBlocked with fMissing decide whether Next may be pressed. Reading the foreign files
 * and choosing paths are left to callbacks, each tested before it is called. Prepare has to run
 * before the pages are shown, since it resets all of this state.
 */
#include "importexport/ImportWizard.h"

#include "core/Translator.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QString Text(int n)
{
    return Translator().TranslateStr(n);
}

// These numbers are also indexes: into fMissing, into the path table in Browse and, for the first
// four, into its extension and filter tables. A new source must be added in the same position
// everywhere.
enum { kAHK = 0, kGTX = 1, kDA = 2, kEspanso = 3, kAutoKey = 4 };

constexpr int kEspansoFilterText = 6150; // espanso match files (*.yml *.yaml)
constexpr int kWordTemplateText = 6151;  // the Word row's hint: the template whose AutoText is read

} // namespace

// The order of the tests matters. The four conditions for an offer come first, so a held expansion
// leads to Retry only when the wizard is due at all. With a library present, Offer and Asked set,
// Done clear and nothing held, WriteAllowed alone decides between Show and Finish.
TWizardStart DecideWizardStart(const TWizardStartFacts& f)
{
    // Offered once a run: another file finishing its load does not bring it back.
    if (!f.LibraryExists || !f.Offer || !f.Asked || f.Done)
        return TWizardStart::Skip;
    if (f.ExpansionHeld)
        return TWizardStart::Retry;
    return f.WriteAllowed ? TWizardStart::Show : TWizardStart::Finish;
}

// Builds all pages once; what a particular computer offers is filled in later by Prepare. The
// finder is abstract and held by reference, so it must live as long as DoImportWizard can be
// called.
TImportWizard::TImportWizard(IImportSourceFinder& finder, QWidget* parent)
    : QDialog(parent)
    , fFinder(finder)
{
    setObjectName(QStringLiteral("ImportWizard"));
    setWindowTitle(Text(770));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);
    // The order in which this is called sets each page's index in the stack, and fPage relies on
    // it: 0 welcome, 1 sources, 2 options, 3 end.
    const auto page = [this](const char* name) {
        auto* w = new QWidget(PageControl);
        w->setObjectName(QLatin1String(name));
        PageControl->addWidget(w);
        auto* l = new QVBoxLayout(w);
        return l;
    };
    const auto label = [](QWidget* parent, const char* name, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        return l;
    };
    const auto check = [](QWidget* parent, const char* name, const QString& text) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };

    QVBoxLayout* welcome = page("WelcomeTab");
    WelcomeLbl = label(this, "WelcomeLbl", Text(771));
    WelcomeDescLbl = label(this, "WelcomeDescLbl", Text(788));
    welcome->addWidget(WelcomeLbl);
    welcome->addWidget(WelcomeDescLbl);
    welcome->addStretch(1);

    QVBoxLayout* act = page("ActTab");
    ActDescLbl = label(this, "ActDescLbl", Text(789));
    act->addWidget(ActDescLbl);
    AppsGroup = new QGroupBox(Text(772), this);
    AppsGroup->setObjectName(QStringLiteral("AppsGroup"));
    auto* grid = new QGridLayout(AppsGroup);
    WordCheck = check(AppsGroup, "WordCheck", QStringLiteral("Microsoft Word"));
    grid->addWidget(WordCheck, 0, 0, 1, 3);
    // Fills the three member pointers passed by reference, so they are valid only after the call.
    // The connections further down depend on that. Grid row 0 belongs to the word processor, which
    // has no path to browse for and spans all three columns.
    const auto row = [&](int r, const char* checkName, const char* labelName, const char* buttonName,
                         const QString& caption, QCheckBox*& c, QLabel*& l, QPushButton*& b) {
        c = check(AppsGroup, checkName, QString());
        l = label(AppsGroup, labelName, caption);
        b = new QPushButton(QStringLiteral("..."), AppsGroup);
        b->setObjectName(QLatin1String(buttonName));
        grid->addWidget(c, r, 0);
        grid->addWidget(l, r, 1);
        grid->addWidget(b, r, 2);
    };
    row(1, "AHKCheck", "AHKLbl", "AHKBrowseBtn", QStringLiteral("AutoHotkey"), AHKCheck, AHKLbl, AHKBrowseBtn);
    row(2, "GTXCheck", "GTXLbl", "GTXBrowseBtn", QStringLiteral("GhostTyper"), GTXCheck, GTXLbl, GTXBrowseBtn);
    row(3, "DACheck", "DALbl", "DABrowseBtn", QStringLiteral("Direct Access"), DACheck, DALbl, DABrowseBtn);
    row(4, "EspansoCheck", "EspansoLbl", "EspansoBrowseBtn", QStringLiteral("espanso"), EspansoCheck, EspansoLbl,
        EspansoBrowseBtn);
    row(5, "AutoKeyCheck", "AutoKeyLbl", "AutoKeyBrowseBtn", QStringLiteral("AutoKey"), AutoKeyCheck, AutoKeyLbl,
        AutoKeyBrowseBtn);
    act->addWidget(AppsGroup);
    LearnGroup = new QGroupBox(Text(793), this);
    LearnGroup->setObjectName(QStringLiteral("LearnGroup"));
    auto* learn = new QVBoxLayout(LearnGroup);
    OLCheck = check(LearnGroup, "OLCheck", Text(794));
    learn->addWidget(OLCheck);
    act->addWidget(LearnGroup);
    InfoLbl = label(this, "InfoLbl", Text(776));
    InfoLbl->setStyleSheet(QStringLiteral("color: red"));
    InfoLbl->hide();
    act->addWidget(InfoLbl);
    act->addStretch(1);

    QVBoxLayout* opt = page("OptTab");
    OptDescLbl = label(this, "OptDescLbl", Text(773));
    DisAtextCheck = check(this, "DisAtextCheck", Text(774));
    // Prepare hides this box, yet NextPage still copies its state into the run, so the tick set
    // here is what gets passed on.
    DisAtextCheck->setChecked(true);
    DisAtextLbl = label(this, "DisAtextLbl", Text(791));
    OptimizeCheck = check(this, "OptimizeCheck", Text(775));
    OptimizeCheck->setChecked(true);
    OptLbl = label(this, "OptLbl", Text(792));
    for (QWidget* w : {static_cast<QWidget*>(OptDescLbl), static_cast<QWidget*>(DisAtextCheck),
                       static_cast<QWidget*>(DisAtextLbl), static_cast<QWidget*>(OptimizeCheck),
                       static_cast<QWidget*>(OptLbl)})
        opt->addWidget(w);
    opt->addStretch(1);

    QVBoxLayout* end = page("TabSheet1");
    EndLbl = label(this, "EndLbl", Text(781));
    FinishLbl = label(this, "FinishLbl", Text(783));
    end->addWidget(EndLbl);
    end->addWidget(FinishLbl);
    end->addStretch(1);

    auto* bottom = new QHBoxLayout;
    NotAgainCheck = check(this, "NotAgainCheck", Text(777));
    bottom->addWidget(NotAgainCheck);
    auto* buttons = new QDialogButtonBox(this);
    NextBtn = buttons->addButton(Text(779), QDialogButtonBox::AcceptRole);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    NextBtn->setDefault(true);
    CancelBtn = buttons->addButton(Text(778), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    // Next moves on; only the last page's Finish closes.
    disconnect(buttons, nullptr, this, nullptr);
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextPage(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A tick or untick re-evaluates its own row at once, whether it comes from the user or from
    // setChecked in Prepare.
    connect(AHKCheck, &QCheckBox::toggled, this, [this] { UpdateSource(kAHK); });
    connect(GTXCheck, &QCheckBox::toggled, this, [this] { UpdateSource(kGTX); });
    connect(DACheck, &QCheckBox::toggled, this, [this] { UpdateSource(kDA); });
    connect(EspansoCheck, &QCheckBox::toggled, this, [this] { UpdateSource(kEspanso); });
    connect(AutoKeyCheck, &QCheckBox::toggled, this, [this] { UpdateSource(kAutoKey); });
    connect(AHKBrowseBtn, &QPushButton::clicked, this, [this] { Browse(kAHK); });
    connect(GTXBrowseBtn, &QPushButton::clicked, this, [this] { Browse(kGTX); });
    connect(DABrowseBtn, &QPushButton::clicked, this, [this] { Browse(kDA); });
    connect(EspansoBrowseBtn, &QPushButton::clicked, this, [this] { Browse(kEspanso); });
    connect(AutoKeyBrowseBtn, &QPushButton::clicked, this, [this] { Browse(kAutoKey); });
}

// Returns false, with the controls untouched, when there is nothing to offer. A script path counts
// only if the file exists; the other path sources count as soon as their path is not empty.
bool TImportWizard::Prepare(const TImportSources& sources, bool alActive, bool showNotAgainCheck)
{
    // fBlocked is the number of true entries in fMissing. The two are reset together, because
    // SourceChecked only adds or subtracts on a change and a leftover entry would put the count
    // off.
    fBlocked = 0;
    fMissing = {false, false, false, false, false};
    fFinishedOK = false;
    fPage = 0;
    // Set before any box is ticked below: setChecked can fire toggled, and UpdateSource then reads
    // the paths from here.
    fSources = sources;
    // A word processor counts once its template can be read.
    fSources.WordOK = sources.WordOK && QFileInfo(sources.WordTemplate).isFile();
    const bool ahk = !sources.AHKPath.isEmpty() && QFileInfo(sources.AHKPath).isFile();
    if (!fSources.WordOK && !ahk && sources.GTXPath.isEmpty() && sources.DAPath.isEmpty()
        && sources.EspansoPath.isEmpty() && sources.AutoKeyPath.isEmpty() && !sources.MailProgram)
        return false;
    WordCheck->setEnabled(fSources.WordOK);
    WordCheck->setChecked(fSources.WordOK);
    // Its AutoCorrect list has no reader here: the hint names what is read.
    WordCheck->setToolTip(fSources.WordOK ? Text(kWordTemplateText).replace(QStringLiteral("%s"), sources.WordTemplate)
                                          : QString());
    AHKCheck->setChecked(ahk);
    GTXCheck->setChecked(!sources.GTXPath.isEmpty());
    const bool da = !sources.DAPath.isEmpty() && QFileInfo(sources.DAPath).isFile();
    for (QWidget* w : {static_cast<QWidget*>(DACheck), static_cast<QWidget*>(DALbl), static_cast<QWidget*>(DABrowseBtn)})
        w->setVisible(da);
    // An existing file with another extension still shows the row but leaves it unticked: "x.DA"
    // is ticked, "x.txt" is not.
    DACheck->setChecked(da && QFileInfo(sources.DAPath).suffix().compare(QLatin1String("da"), Qt::CaseInsensitive) == 0);
    EspansoCheck->setChecked(!sources.EspansoPath.isEmpty());
    AutoKeyCheck->setChecked(!sources.AutoKeyPath.isEmpty());
    OLCheck->setEnabled(sources.MailProgram && alActive);
    OLCheck->setChecked(OLCheck->isEnabled());
    NotAgainCheck->setVisible(showNotAgainCheck);
    // The choice is for the word processor's AutoCorrect list, which is not
    // read here (its AutoText entries bring no abbreviations): nothing to offer.
    DisAtextCheck->setVisible(false);
    DisAtextLbl->setVisible(false);
    // setChecked sends no signal when the state stays the same, so each row is brought up to date
    // here once more, whatever it held before.
    for (int which : {kAHK, kGTX, kDA, kEspanso, kAutoKey})
        UpdateSource(which);
    ShowPage();
    return true;
}

// True means there was something to offer, not that an import took place: cancelling gives true as
// well. If the dialog is already open, it is refilled and put back on its first page without a
// second exec.
bool TImportWizard::DoImportWizard(bool alActive, bool showNotAgainCheck)
{
    if (!Prepare(fFinder.Find(), alActive, showNotAgainCheck))
        return false;
    if (!isVisible())
        exec();
    return true;
}

// Marks a ticked row without a source in red and keeps the count of such rows. Ticking an empty
// row takes fBlocked from 0 to 1 and disables Next; unticking it or choosing a file brings it back
// to 0. Calling this again with nothing changed leaves the count alone.
void TImportWizard::SourceChecked(int which, QCheckBox* check, QLabel* label, QPushButton* browse,
                                  const QString& path, bool exists)
{
    const bool missing = check->isChecked() && !exists;
    if (missing != fMissing[which]) {
        fBlocked += missing ? 1 : -1;
        fMissing[which] = missing;
    }
    const QString style = missing ? QStringLiteral("color: red") : QString();
    check->setStyleSheet(style);
    label->setStyleSheet(style);
    // A joined list such as "a.gtx|b.gtx" is shown one path to a line; the copy keeps the stored
    // path as it is.
    label->setToolTip(missing ? Text(780) : QString(path).replace(QLatin1Char('|'), QLatin1Char('\n')).trimmed());
    browse->setEnabled(check->isChecked());
    InfoLbl->setVisible(fBlocked > 0);
    NextBtn->setEnabled(fBlocked == 0);
}

// Only the script is checked on disk each time. For the others a path that is not empty counts as
// present, since it may be several joined by "|" and so no single file name.
void TImportWizard::UpdateSource(int which)
{
    if (which == kAHK)
        SourceChecked(which, AHKCheck, AHKLbl, AHKBrowseBtn, fSources.AHKPath, QFileInfo(fSources.AHKPath).isFile());
    else if (which == kGTX)
        SourceChecked(which, GTXCheck, GTXLbl, GTXBrowseBtn, fSources.GTXPath, !fSources.GTXPath.isEmpty());
    else if (which == kDA)
        SourceChecked(which, DACheck, DALbl, DABrowseBtn, fSources.DAPath, !fSources.DAPath.isEmpty());
    else if (which == kEspanso)
        SourceChecked(which, EspansoCheck, EspansoLbl, EspansoBrowseBtn, fSources.EspansoPath,
                      !fSources.EspansoPath.isEmpty());
    else
        SourceChecked(which, AutoKeyCheck, AutoKeyLbl, AutoKeyBrowseBtn, fSources.AutoKeyPath,
                      !fSources.AutoKeyPath.isEmpty());
}

// Lets the user replace a row's path. The button works only while its row is ticked.
void TImportWizard::Browse(int which)
{
    QString* paths[] = {&fSources.AHKPath, &fSources.GTXPath, &fSources.DAPath, &fSources.EspansoPath,
                        &fSources.AutoKeyPath};
    QString& path = *paths[which];
    // The chooser starts from the first path of a joined list.
    const QString start = path.section(QLatin1Char('|'), 0, 0);
    QString chosen;
    if (which == kAutoKey) {
        if (ChooseFolder)
            chosen = ChooseFolder(start);
    } else if (ChooseFile) {
        // Both tables have four entries, enough because the folder source, index 4, took the
        // branch above.
        static const char* const ext[] = {"ahk", "gtx", "da", "yml"};
        static const int filter[] = {805, 586, 587, kEspansoFilterText};
        chosen = ChooseFile(QLatin1String(ext[which]), filter[which], start);
    }
    // Covers a cancelled chooser and a callback that was never set: the old path stays.
    if (chosen.isEmpty())
        return;
    // The choice replaces the whole joined list, so picking one file where three were found leaves
    // just that one.
    path = chosen;
    UpdateSource(which);
}

// The path through the pages is 0, 1, 2, 3, then accept. Leaving page 2 runs the import; leaving
// page 1 without any program ticked jumps straight to the end page.
void TImportWizard::NextPage()
{
    if (fPage == 2) {
        // Both buttons are off during the import, so neither a second run nor a cancel can start
        // if the callback lets events through.
        NextBtn->setEnabled(false);
        CancelBtn->setEnabled(false);
        TWizardRun run;
        run.WordTemplate = WordCheck->isChecked() && fSources.WordOK ? fSources.WordTemplate : QString();
        run.AHKPath = AHKCheck->isChecked() ? fSources.AHKPath : QString();
        if (GTXCheck->isChecked()) {
            // The recent-file list comes newest last: the last listed is imported first.
            QStringList files = fSources.GTXPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            std::reverse(files.begin(), files.end());
            run.GTXFiles = files;
        }
        // isHidden asks whether the row itself was hidden by Prepare. isVisible would not do, as
        // it is false for every row once the sources page is no longer the current one.
        run.DAPath = DACheck->isChecked() && !DACheck->isHidden() ? fSources.DAPath : QString();
        if (EspansoCheck->isChecked())
            run.EspansoFiles = fSources.EspansoPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (AutoKeyCheck->isChecked())
            run.AutoKeyFolders = fSources.AutoKeyPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        run.Optimize = OptimizeCheck->isChecked();
        run.DisAtext = DisAtextCheck->isChecked();
        // The destructor turns the buttons back on however the block is left, an exception
        // included; otherwise the end page could not be closed with them.
        struct TEnable {
            TImportWizard* w;
            ~TEnable()
            {
                w->NextBtn->setEnabled(true);
                w->CancelBtn->setEnabled(true);
            }
        } enable{this};
        // The end page says what arrived from each source, under a line that
        // is true of them all.
        const TWizardOutcome outcome = RunImports ? RunImports(run) : TWizardOutcome();
        // No failure gives 783, failures with nothing imported 7600, and a mixture 7601: Failed 1
        // with Imported 12 ends in 7601.
        const int headline = outcome.Failed == 0 ? 783 : outcome.Imported == 0 ? 7600 : 7601;
        FinishLbl->setText(outcome.Lines.isEmpty()
                               ? Text(headline)
                               : Text(headline) + QStringLiteral("\n\n") + outcome.Lines.join(QLatin1Char('\n')));
        // Learning comes after the imports, and its result does not enter the lines already set on
        // the end page.
        if (OLCheck->isChecked() && LearnFromMail)
            LearnFromMail();
        fFinishedOK = true;
    } else if (fPage == 1) {
        const bool apps = WordCheck->isChecked() || AHKCheck->isChecked() || GTXCheck->isChecked()
                          || (DACheck->isChecked() && !DACheck->isHidden()) || EspansoCheck->isChecked()
                          || AutoKeyCheck->isChecked();
        // Nothing was chosen, so the end page gets its own texts. fFinishedOK stays false, and
        // ShowPage therefore does not tick the box against asking again.
        if (!apps && !OLCheck->isChecked()) {
            EndLbl->setText(Text(786));
            FinishLbl->setText(Text(787));
            fPage = 3;
            ShowPage();
            return;
        }
        // Mail alone needs no import options: the learning runs now and the options page is passed
        // over.
        if (!apps) {
            if (LearnFromMail)
                LearnFromMail();
            fFinishedOK = true;
            fPage = 3;
            ShowPage();
            return;
        }
    }
    ++fPage;
    if (fPage > 3) {
        accept();
        return;
    }
    ShowPage();
}

// Brings the stack and the button's caption in line with fPage, so it must follow each change of
// fPage that keeps the dialog open. After a completed run the end page ticks NotAgainCheck, which
// the user can still clear before closing.
void TImportWizard::ShowPage()
{
    PageControl->setCurrentIndex(fPage);
    NextBtn->setText(fPage == 3 ? Text(782) : Text(779));
    if (fPage == 3 && fFinishedOK)
        NotAgainCheck->setChecked(true);
}
