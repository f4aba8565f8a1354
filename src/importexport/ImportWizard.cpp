#include "importexport/ImportWizard.h"

#include "core/Translator.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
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

enum { kAHK = 0, kGTX = 1, kDA = 2 };

} // namespace

TWizardStart DecideWizardStart(const TWizardStartFacts& f)
{
    // Offered once a run: another file finishing its load does not bring it back.
    if (!f.LibraryExists || !f.Offer || !f.Asked || f.Done)
        return TWizardStart::Skip;
    if (f.ExpansionHeld)
        return TWizardStart::Retry;
    return f.WriteAllowed ? TWizardStart::Show : TWizardStart::Finish;
}

TImportSources TWineSourceFinder::Find()
{
    TImportSources found;
    QStringList prefixes;
    if (const QString own = qEnvironmentVariable("WINEPREFIX"); !own.isEmpty())
        prefixes << own;
    prefixes << QDir::homePath() + QStringLiteral("/.wine");
    for (const QString& prefix : std::as_const(prefixes)) {
        const QDir users(prefix + QStringLiteral("/drive_c/users"));
        for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const char* documents : {"Documents", "My Documents"}) {
                const QString script = users.filePath(user + QLatin1Char('/') + QLatin1String(documents)
                                                      + QStringLiteral("/AutoHotkey.ahk"));
                if (found.AHKPath.isEmpty() && QFileInfo(script).isFile())
                    found.AHKPath = script;
            }
    }
    return found;
}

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
    connect(AHKCheck, &QCheckBox::toggled, this, [this] { UpdateSource(kAHK); });
    connect(GTXCheck, &QCheckBox::toggled, this, [this] { UpdateSource(kGTX); });
    connect(DACheck, &QCheckBox::toggled, this, [this] { UpdateSource(kDA); });
    connect(AHKBrowseBtn, &QPushButton::clicked, this, [this] { Browse(kAHK); });
    connect(GTXBrowseBtn, &QPushButton::clicked, this, [this] { Browse(kGTX); });
    connect(DABrowseBtn, &QPushButton::clicked, this, [this] { Browse(kDA); });
}

bool TImportWizard::Prepare(const TImportSources& sources, bool alActive, bool showNotAgainCheck)
{
    fBlocked = 0;
    fMissing = {false, false, false};
    fFinishedOK = false;
    fPage = 0;
    fSources = sources;
    const bool ahk = !sources.AHKPath.isEmpty() && QFileInfo(sources.AHKPath).isFile();
    if (!sources.WordOK && !ahk && sources.GTXPath.isEmpty() && sources.DAPath.isEmpty() && !sources.MailProgram)
        return false;
    // Word's lists cannot be read here: the row stays off when no word processor was found.
    WordCheck->setEnabled(sources.WordOK);
    WordCheck->setChecked(sources.WordOK);
    AHKCheck->setChecked(ahk);
    GTXCheck->setChecked(!sources.GTXPath.isEmpty());
    const bool da = !sources.DAPath.isEmpty() && QFileInfo(sources.DAPath).isFile();
    for (QWidget* w : {static_cast<QWidget*>(DACheck), static_cast<QWidget*>(DALbl), static_cast<QWidget*>(DABrowseBtn)})
        w->setVisible(da);
    DACheck->setChecked(da && QFileInfo(sources.DAPath).suffix().compare(QLatin1String("da"), Qt::CaseInsensitive) == 0);
    OLCheck->setEnabled(sources.MailProgram && alActive);
    OLCheck->setChecked(OLCheck->isEnabled());
    NotAgainCheck->setVisible(showNotAgainCheck);
    // Only the Word step reads this choice.
    DisAtextCheck->setVisible(sources.WordOK);
    DisAtextLbl->setVisible(sources.WordOK);
    for (int which : {kAHK, kGTX, kDA})
        UpdateSource(which);
    ShowPage();
    return true;
}

bool TImportWizard::DoImportWizard(bool alActive, bool showNotAgainCheck)
{
    if (!Prepare(fFinder.Find(), alActive, showNotAgainCheck))
        return false;
    if (!isVisible())
        exec();
    return true;
}

void TImportWizard::SourceChecked(QCheckBox* check, QLabel* label, QPushButton* browse, const QString& path,
                                  bool exists)
{
    const int which = check == AHKCheck ? kAHK : check == GTXCheck ? kGTX : kDA;
    const bool missing = check->isChecked() && !exists;
    if (missing != fMissing[which]) {
        fBlocked += missing ? 1 : -1;
        fMissing[which] = missing;
    }
    const QString style = missing ? QStringLiteral("color: red") : QString();
    check->setStyleSheet(style);
    label->setStyleSheet(style);
    label->setToolTip(missing ? Text(780) : path);
    browse->setEnabled(check->isChecked());
    InfoLbl->setVisible(fBlocked > 0);
    NextBtn->setEnabled(fBlocked == 0);
}

void TImportWizard::UpdateSource(int which)
{
    if (which == kAHK)
        SourceChecked(AHKCheck, AHKLbl, AHKBrowseBtn, fSources.AHKPath, QFileInfo(fSources.AHKPath).isFile());
    else if (which == kGTX)
        SourceChecked(GTXCheck, GTXLbl, GTXBrowseBtn, fSources.GTXPath, !fSources.GTXPath.isEmpty());
    else
        SourceChecked(DACheck, DALbl, DABrowseBtn, fSources.DAPath, !fSources.DAPath.isEmpty());
}

void TImportWizard::Browse(int which)
{
    if (!ChooseFile)
        return;
    static const char* const ext[] = {"ahk", "gtx", "da"};
    static const int filter[] = {805, 586, 587};
    QString& path = which == kAHK ? fSources.AHKPath : which == kGTX ? fSources.GTXPath : fSources.DAPath;
    const QString start = path.section(QLatin1Char('|'), 0, 0);
    const QString chosen = ChooseFile(QLatin1String(ext[which]), filter[which], start);
    if (chosen.isEmpty())
        return;
    path = chosen;
    UpdateSource(which);
}

void TImportWizard::NextPage()
{
    if (fPage == 2) {
        NextBtn->setEnabled(false);
        CancelBtn->setEnabled(false);
        TWizardRun run;
        run.Word = WordCheck->isChecked() && fSources.WordOK;
        run.AHKPath = AHKCheck->isChecked() ? fSources.AHKPath : QString();
        if (GTXCheck->isChecked()) {
            // The recent-file list comes newest last: the last listed is imported first.
            QStringList files = fSources.GTXPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            std::reverse(files.begin(), files.end());
            run.GTXFiles = files;
        }
        run.DAPath = DACheck->isChecked() && DACheck->isVisible() ? fSources.DAPath : QString();
        run.Optimize = OptimizeCheck->isChecked();
        run.DisAtext = DisAtextCheck->isChecked();
        struct TEnable {
            TImportWizard* w;
            ~TEnable()
            {
                w->NextBtn->setEnabled(true);
                w->CancelBtn->setEnabled(true);
            }
        } enable{this};
        if (RunImports)
            RunImports(run);
        if (OLCheck->isChecked() && LearnFromMail)
            LearnFromMail();
        fFinishedOK = true;
    } else if (fPage == 1) {
        const bool apps = WordCheck->isChecked() || AHKCheck->isChecked() || GTXCheck->isChecked()
                          || (DACheck->isChecked() && DACheck->isVisible());
        if (!apps && !OLCheck->isChecked()) {
            EndLbl->setText(Text(786));
            FinishLbl->setText(Text(787));
            fPage = 3;
            ShowPage();
            return;
        }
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

void TImportWizard::ShowPage()
{
    PageControl->setCurrentIndex(fPage);
    NextBtn->setText(fPage == 3 ? Text(782) : Text(779));
    if (fPage == 3 && fFinishedOK)
        NotAgainCheck->setChecked(true);
}
