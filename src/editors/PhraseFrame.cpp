/*
 * Edits one phrase on a stack of six pages: plain text, rich text, picture, HTML, embedded
 * document and HTML source. LoadData leads to ShowContent, which picks fViewMode and fills that
 * page; SaveContent writes a changed text page back, and the plain, RTF and HTML commands convert
 * the content and end in FinishConversion, which shows the phrase again. fSkipTextChange marks
 * changes made by the code, so that they do not set fContentEdited. Embedded documents are edited
 * outside the frame through fEditSession, with fEditedPhrase naming their phrase, while previews
 * and conversions run through vdk::DocumentWork.
 */
#include "editors/PhraseFrame.h"

#include "controls/Balloons.h"
#include "controls/ControlTexts.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Ansi.h"
#include "core/Logger.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/GuardedMacros.h"
#include "data/TriggerRules.h"
#include "data/VdkPhrase.h"
#include "editors/DocumentEditSession.h"
#include "editors/FormatToolBar.h"
#include "editors/HtmlSourceSyn.h"
#include "editors/PhraseContent.h"
#include "editors/SynVdkMacrosSyn.h"
#include "macros/MacroCommandTable.h"
#include "macros/MacroFunctions.h"
#include "macros/dialogs/MacroMenu.h"
#include "macros/dialogs/MacroPopup.h"
#include "platform/DocumentConverter.h"
#include "platform/ShellLauncher.h"
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace vdkphrase;
using vdkctl::Named;
using vdkctl::TranslateStr;

namespace {

QAction* NamedAction(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

QAction* NamedAction(QMenu* menu, const char* name, int text)
{
    QAction* a = NamedAction(menu, name, Translator().TranslateStr(text));
    a->setProperty("vdkTag", text);
    return a;
}

// A picture file's content as the phrase stores it: bytes, extension with its dot.
bool ReadPictureFile(const QString& path, QByteArray& bytes, QString& ext)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    ext = QLatin1Char('.') + QFileInfo(path).suffix().toLower();
    // Callers must not use the outputs after false, because they may already be filled.
    // "Photo.PNG" gives ".png"; a name without a suffix leaves just the dot, so one character is
    // too short.
    return !bytes.isEmpty() && ext.size() > 1;
}

// A text file's lines, each ended by CR LF: a byte-order mark says the
// encoding, else the bytes are read in the legacy code page.
QString ReadLinkedText(const QString& path, bool& ok)
{
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return QString();
    const QByteArray bytes = file.readAll();
    QString text;
    if (std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes)) {
        // ConvertInitialBom keeps the mark in the decoded text as U+FEFF, so it has to be taken
        // off below; otherwise it would become the phrase's first character.
        QStringDecoder decoder(*encoding, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = vdk::AnsiToText(bytes);
    }
    return LinesWithCRLF(text);
}

} // namespace

void TDefaultPhraseFrameHost::BuildMacroMenu(QMenu* menu, unsigned kinds, const std::function<void(int)>& onCommand,
                                             const std::function<void(int)>& onLdap)
{
    // A value of 0 stands for the full set of kinds; other values are passed on as bits.
    vdkmacro::BuildMacroMenu(menu, kinds ? kinds : vdkmacro::kAllMacroKinds, {onCommand, onLdap}, false);
}

QString TDefaultPhraseFrameHost::ShowMacroDialog(int command, const QString& params)
{
    return vdkmacro::ShowMacroDialog(command, params);
}

THtmlView::THtmlView(QWidget* parent) : QTextBrowser(parent)
{
    // With both off, a click on a link neither replaces the phrase being edited nor opens another
    // program.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant THtmlView::loadResource(int type, const QUrl& name)
{
    // Phrases come from shared and imported files: a page must not make the
    // editor reach out to the network, so only embedded data and local files load.
    const QString scheme = name.scheme().toLower();
    // A relative name has no scheme and is no absolute path, so it ends at the empty QVariant like
    // a web address does, and the picture stays unloaded.
    if (scheme == u"data" || scheme == u"file" || (scheme.isEmpty() && QDir::isAbsolutePath(name.toString())))
        return QTextBrowser::loadResource(type, name);
    return QVariant();
}

// Builds the pages, menus and connections once for the life of the frame. TranslateOwn has to come
// last, since it uses the menus and actions created before it.
TPhraseFrame::TPhraseFrame(QWidget* parent) : TTriggerFrame(parent)
{
    setObjectName(QStringLiteral("PhraseFrame"));
    fShowAccess = false;
    fUsesActivityOfParent = true;

    DataPanel = Named(new QWidget(SettingsPage), "DataPanel");
    auto* data = new QVBoxLayout(DataPanel);
    data->setContentsMargins(0, 4, 0, 0);
    data->setSpacing(2);
    ContentLbl = Named(new QLabel(DataPanel), "ContentLbl");
    QFont bold = ContentLbl->font();
    bold.setBold(true);
    ContentLbl->setFont(bold);
    ContentLbl->setCursor(Qt::PointingHandCursor);
    ContentLbl->installEventFilter(this);
    data->addWidget(ContentLbl);
    // ShowContent passes fViewMode to setCurrentIndex, so the pages must be added in the order of
    // TPhrasePage: Memo is 0, RTFPanel 1, Image 2, HTMLPanel 3, OlePage 4 and HTMLMemo 5.
    ViewControl = Named(new QStackedWidget(DataPanel), "ViewControl");
    data->addWidget(ViewControl, 1);

    Memo = Named(new TPhraseMemo(ViewControl), "Memo");
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Highlighter = new TSynVdkMacrosSyn(Memo->document());
    ViewControl->addWidget(Memo);

    RTFPanel = Named(new QWidget(ViewControl), "RTFTab");
    auto* rtf = new QVBoxLayout(RTFPanel);
    rtf->setContentsMargins(0, 0, 0, 0);
    rtf->setSpacing(0);
    RichMemo = Named(new QTextEdit(RTFPanel), "RichMemo");
    RichMemo->setAcceptRichText(true);
    RTFToolBar = Named(new TFormatToolBar(RichMemo, false, RTFPanel), "RTFToolBar");
    rtf->addWidget(RTFToolBar);
    rtf->addWidget(RichMemo, 1);
    ViewControl->addWidget(RTFPanel);

    Image = Named(new QLabel(ViewControl), "Image");
    Image->setAlignment(Qt::AlignCenter);
    Image->setWordWrap(true);
    Image->installEventFilter(this);
    ViewControl->addWidget(Image);

    HTMLPanel = Named(new QWidget(ViewControl), "HTMLTab");
    auto* html = new QVBoxLayout(HTMLPanel);
    html->setContentsMargins(0, 0, 0, 0);
    html->setSpacing(0);
    HTML = Named(new THtmlView(HTMLPanel), "HTMLView");
    HTMLToolBar = Named(new TFormatToolBar(HTML, true, HTMLPanel), "HTMLToolBar");
    html->addWidget(HTMLToolBar);
    html->addWidget(HTML, 1);
    ViewControl->addWidget(HTMLPanel);

    OlePage = Named(new QScrollArea(ViewControl), "OlePage");
    OlePage->setAlignment(Qt::AlignCenter);
    OlePage->setWidgetResizable(true);
    OleContainer = Named(new QLabel(OlePage), "OleContainer");
    OleContainer->setAlignment(Qt::AlignCenter);
    OleContainer->setWordWrap(true);
    OleContainer->setAutoFillBackground(true);
    OleContainer->setBackgroundRole(QPalette::Base);
    OlePage->setWidget(OleContainer);
    // The viewport is watched for size changes, the label inside it for clicks: eventFilter refits
    // the preview for one and opens the document for the other.
    OlePage->viewport()->installEventFilter(this);
    OleContainer->installEventFilter(this);
    ViewControl->addWidget(OlePage);

    HTMLMemo = Named(new QPlainTextEdit(ViewControl), "HTMLMemo");
    HTMLMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    HTMLSyn = new THtmlSourceSyn(HTMLMemo->document());
    ViewControl->addWidget(HTMLMemo);

    TopArea->addWidget(DataPanel, 1);
    if (auto* page = qobject_cast<QVBoxLayout*>(SettingsPage->layout())) {
        page->setStretchFactor(TopArea, 1);
        page->setStretchFactor(BottomArea, 0);
    }

    // ContentChanged restarts this timer with each change, so the words are counted once, a second
    // after typing stops, and not at every key.
    CharCountUpdateTimer = Named(new QTimer(this), "CharCountUpdateTimer");
    CharCountUpdateTimer->setSingleShot(true);
    CharCountUpdateTimer->setInterval(1000);
    connect(CharCountUpdateTimer, &QTimer::timeout, this, [this] { UpdateCharCount(); });

    // Memo, RichMemo, HTML and HTMLMemo share this one menu; PhrasePopupPopup fits it to the page
    // before it opens.
    PhrasePopup = Named(new QMenu(this), "PhrasePopup");
    MacroItem = Named(PhrasePopup->addMenu(QString()), "MacroItem");
    PhrasePopup->addSeparator();
    EditUndo = NamedAction(PhrasePopup, "EditUndo", QString());
    PhrasePopup->addSeparator();
    EditCut = NamedAction(PhrasePopup, "EditCut", QString());
    EditCopy = NamedAction(PhrasePopup, "EditCopy", QString());
    EditPaste = NamedAction(PhrasePopup, "EditPaste", QString());
    EditDelete = NamedAction(PhrasePopup, "EditDelete", QString());
    EditSelectAll = NamedAction(PhrasePopup, "EditSelectAll", QString());
    PhrasePopup->addSeparator();
    CommentAct = NamedAction(PhrasePopup, "CommentAct", QString());
    UncommentAct = NamedAction(PhrasePopup, "UncommentAct", QString());
    PhrasePopup->addSeparator();
    PlainAct = NamedAction(PhrasePopup, "PlainAct", 6506);
    RTFAct = NamedAction(PhrasePopup, "RTFAct", 6507);
    HTMLAct = NamedAction(PhrasePopup, "HTMLAct", 6508);
    WordAct = NamedAction(PhrasePopup, "WordAct", 6509);
    SourceAct = NamedAction(PhrasePopup, "SourceAct", 6500);
    SourceAct->setCheckable(true);
    PhrasePopup->addSeparator();
    ImportImgItem = NamedAction(PhrasePopup, "ImportImgItem", 6510);
    ImportTextItem = NamedAction(PhrasePopup, "ImportTextItem", 6511);
    ImportDocItem = NamedAction(PhrasePopup, "ImportDocItem", 6512);
    OLEPopup = Named(new QMenu(this), "OLEPopup");
    Edit1 = NamedAction(OLEPopup, "Edit1", QString());
    Loadfromfile1 = NamedAction(OLEPopup, "Loadfromfile1", QString());
    OLEPopup->addSeparator();
    FitItem = NamedAction(OLEPopup, "FitItem", QString());
    StandardItem = NamedAction(OLEPopup, "StandardItem", QString());
    // The action group lets one of the two sizes be checked at a time; ShowDocument and
    // SetDocumentFit keep the check in step with fDocumentFit.
    auto* sizeModes = new QActionGroup(this);
    for (QAction* a : {FitItem, StandardItem}) {
        a->setCheckable(true);
        sizeModes->addAction(a);
    }
    FitItem->setChecked(true);
    OLEPopup->addSeparator();
    // These are the same action objects as in PhrasePopup, so UpdateActionVisibility governs both
    // menus at once.
    for (QAction* a : {PlainAct, RTFAct, HTMLAct})
        OLEPopup->addAction(a);
    connect(Edit1, &QAction::triggered, this, [this] { EditOLE(); });
    connect(Loadfromfile1, &QAction::triggered, this, [this] { Loadfromfile1Click(); });
    // Whether the action means fit is worked out here, when the connection is made, and stored in
    // the lambda. The host hears of the user's choice from here, as SetDocumentFit itself does not
    // tell it.
    for (QAction* a : {FitItem, StandardItem})
        connect(a, &QAction::triggered, this, [this, fit = a == FitItem] {
            SetDocumentFit(fit);
            if (Host)
                Host->DocumentFitChosen(fit);
        });
    ImgPopup = Named(new QMenu(this), "ImgPopup");
    Changetoabitmapfilelink1 =
        NamedAction(ImgPopup, "Changetoabitmapfilelink1", 6513);

    connect(EditUndo, &QAction::triggered, this, [this] { EditAction(0); });
    connect(EditCut, &QAction::triggered, this, [this] { EditAction(1); });
    connect(EditCopy, &QAction::triggered, this, [this] { EditAction(2); });
    connect(EditPaste, &QAction::triggered, this, [this] { EditAction(3); });
    connect(EditDelete, &QAction::triggered, this, [this] { EditAction(4); });
    connect(EditSelectAll, &QAction::triggered, this, [this] { EditAction(5); });
    connect(CommentAct, &QAction::triggered, this, [this] { CommentActExecute(); });
    connect(UncommentAct, &QAction::triggered, this, [this] { UncommentActExecute(); });
    connect(PlainAct, &QAction::triggered, this, [this] { PlainActExecute(); });
    connect(RTFAct, &QAction::triggered, this, [this] { RTFActExecute(); });
    connect(HTMLAct, &QAction::triggered, this, [this] { HTMLActExecute(); });
    connect(WordAct, &QAction::triggered, this, [this] { WordActExecute(); });
    connect(SourceAct, &QAction::triggered, this, [this] {
        SetShowHTMLSource(!fShowHTMLSource);
        if (fShowHTMLSource && HTMLMemo->isVisible())
            HTMLMemo->setFocus();
    });
    connect(ImportImgItem, &QAction::triggered, this, [this] { ImportImgItemClick(); });
    connect(ImportTextItem, &QAction::triggered, this, [this] { ImportTextItemClick(); });
    connect(ImportDocItem, &QAction::triggered, this, [this] { ImportDocItemClick(); });
    connect(Changetoabitmapfilelink1, &QAction::triggered, this, [this] { Changetoabitmapfilelink1Click(); });

    OleContainer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OleContainer, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        TVdkPhrase* p = Phrase();
        // Rights are asked for at the moment the menu opens. Editing is also refused while a
        // session for this phrase is already running; loading another file is not, since
        // Loadfromfile1Click ends that session.
        const bool canChange = p && DoEnabled && p->CheckCanChange(false, false);
        Edit1->setEnabled(canChange && !OLEEditing());
        Loadfromfile1->setEnabled(canChange);
        OLEPopup->popup(OleContainer->mapToGlobal(at));
    });
    for (QWidget* w : std::initializer_list<QWidget*>{Memo, RichMemo, HTML, HTMLMemo}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            // This has to run first: it rebuilds the macro submenu and sets InComment, on which
            // the visible items depend.
            PhrasePopupPopup();
            PhrasePopup->popup(w->mapToGlobal(at));
        });
    }
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The menu's one command writes the picture's bytes to a file, so without bytes there is
        // no menu.
        if (auto* p = Phrase(); p && !p->GraphicStream().isEmpty() && DoEnabled)
            ImgPopup->popup(Image->mapToGlobal(at));
    });

    // Code that fills a page fires these signals too; ContentChanged tells the two apart by
    // fSkipTextChange and SkipCheck.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] { ContentChanged(); });
    connect(HTMLMemo, &QPlainTextEdit::textChanged, this, [this] { ContentChanged(); });
    connect(RichMemo, &QTextEdit::textChanged, this, [this] { ContentChanged(); });
    connect(HTML, &QTextEdit::textChanged, this, [this] { ContentChanged(); });
    // textEdited fires for typing but not for setText, so loading a description does not copy it
    // into Memo.
    connect(DescEdit, &QLineEdit::textEdited, this, [this] { DescriptionTyped(); });
    AttachMacroMemo(this);
    HTMLMemo->installEventFilter(this);
    // Tool tips and double clicks arrive at the viewport of a scroll area, so the filter sits
    // there and not on HTML itself.
    HTML->viewport()->installEventFilter(this);
    TrackEdits(Memo);
    TrackEdits(HTMLMemo);
    for (QWidget* w : std::initializer_list<QWidget*>{Memo, RichMemo, HTML, HTMLMemo})
        WatchFocus(w, w);
    TranslateOwn();
}

TPhraseFrame::~TPhraseFrame() = default;

bool TPhraseFrame::MemoPageShown() const
{
    return fViewMode == pgPlain;
}

// Undo, Cut and Select All come from Qt's own translations, the other texts from the program's
// numbered table. With a phrase loaded the content label is set again too.
void TPhraseFrame::TranslateOwn()
{
    MacroItem->setTitle(TranslateStr(543).remove(u'&'));
    EditUndo->setText(QApplication::translate("QPlainTextEdit", "&Undo"));
    EditCut->setText(QApplication::translate("QPlainTextEdit", "Cu&t"));
    EditCopy->setText(TranslateStr(272));
    EditPaste->setText(TranslateStr(1303));
    EditDelete->setText(TranslateStr(676));
    EditSelectAll->setText(QApplication::translate("QPlainTextEdit", "Select All"));
    CommentAct->setText(TranslateStr(194));
    UncommentAct->setText(TranslateStr(193));
    Edit1->setText(TranslateStr(5406));
    Loadfromfile1->setText(TranslateStr(5407));
    FitItem->setText(TranslateStr(5408));
    StandardItem->setText(TranslateStr(5409));
    if (curData)
        UpdateCharCount();
}

bool TPhraseFrame::Accepts(const TCustomVdkData* data) const
{
    return dynamic_cast<const TVdkPhrase*>(data) != nullptr;
}

// Null without data or with data of another kind. LoadPage and FinishConversion use the result
// untested and rely on their callers having checked it.
TVdkPhrase* TPhraseFrame::Phrase() const
{
    return dynamic_cast<TVdkPhrase*>(curData);
}

QString TPhraseFrame::CleanPlainText() const
{
    return vdkphrase::CleanPlainText(Memo->toPlainText());
}

// Runs in a fixed order: the outside document session is closed while curData is still its phrase,
// because SaveOLE and DocumentSaved accept no other; then the base class takes the new data; then
// the page is filled. Data that is no phrase is ignored.
void TPhraseFrame::LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit)
{
    auto* phrase = dynamic_cast<TVdkPhrase*>(Data);
    if (!phrase)
        return;
    // A document still open in the word processor belongs to the phrase it
    // came from: its last save is taken before another phrase is shown.
    if (fEditedPhrase && fEditedPhrase != phrase) {
        SaveOLE();
        fEditSession->Stop();
        fEditedPhrase = nullptr;
    }
    ClearMacroClickFlags();
    fViewMode = 0;
    // Held from here to the end so that filling the page does not count as an edit. The catch
    // below takes in std::exception, so after such a failure the flag is still reset and the frame
    // still appears.
    fSkipTextChange = true;
    try {
        TTriggerFrame::LoadData(Data, LoadType, ResetMultipleEdit);
        if (LoadType != vdkframe::ltRename) {
            TSkipCheck skip(this);
            const QString plain = phrase->PlainText();
            // A phrase counts as new while it carries the default description and its text is
            // empty or a copy of that description; DescriptionTyped then keeps the text in step
            // with the description.
            fWasNew = phrase->Description() == TranslateStr(1001) && (plain.isEmpty() || plain == phrase->Description());
            fCopySelected = false;
            WasClicked = false;
            fContentEdited = false;
            ShowContent();
        }
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Showing the phrase failed: ") + QString::fromUtf8(e.what()), false,
                       TLogger::Exceptions);
    }
    show();
    fSkipTextChange = false;
}

void TPhraseFrame::ShowContent()
{
    TVdkPhrase* p = Phrase();
    if (!p)
        return;
    // The old value is put back and not plain false, because LoadData calls this with the flag
    // already set and clears it itself.
    const bool oldSkip = fSkipTextChange;
    fSkipTextChange = true;
    TContentFacts facts;
    facts.StoredMode = p->StoredViewMode();
    facts.HasDocument = p->HasOLE();
    facts.HasHTML = !p->StoredHTMLText().isEmpty();
    facts.HasRich = !p->RichText().isEmpty();
    facts.HasPicture = p->Metafile();
    // The steps below read fViewMode, so the page is settled first. The caption is kept apart in
    // fPageCaption because UpdateCharCount adds the counts to it anew each time.
    fViewMode = ShownPage(facts, fShowHTMLSource);
    fPageCaption = TranslateStr(PageCaptionId(fViewMode, facts));
    UpdateActionVisibility();
    ViewControl->setCurrentIndex(fViewMode);
    LoadPage();
    fSkipTextChange = oldSkip;
    UpdateCharCount();
    HostOrDefault().UpdatePhrasePopup(fViewMode, curData);
}

// Fills the page of fViewMode from the phrase. The text pages also have their modified mark
// cleared, by which SaveContent and SetShowHTMLSource later tell whether the user changed rich
// text or HTML; plain text is compared with fShownPlain instead.
void TPhraseFrame::LoadPage()
{
    TVdkPhrase* p = Phrase();
    switch (fViewMode) {
    case pgPlain:
        Memo->setPlainText(p->PlainText());
        Memo->moveCursor(QTextCursor::Start);
        Memo->document()->setModified(false);
        // Read back from Memo and not from the phrase, because the editor turns CR LF into single
        // line feeds; SaveContent must compare like with like.
        fShownPlain = CleanPlainText();
        break;
    case pgRich: {
        RichMemo->clear();
        const QString rtf = p->RichText();
        // RTF that cannot be read is replaced on screen by the plain text. As the modified mark is
        // cleared below, SaveContent leaves the stored RTF alone unless the user edits the page.
        if (!vdk::rtf::ReadRtf(vdk::rtf::StoredFormBytes(rtf), *RichMemo->document()).Ok)
            RichMemo->setPlainText(p->PlainText());
        RichMemo->moveCursor(QTextCursor::Start);
        RichMemo->document()->setModified(false);
        break;
    }
    case pgPicture:
        ShowPicture();
        break;
    case pgHTML:
        HTML->clear();
        HTML->setHtml(StoredHtmlToText(p->HTMLText()));
        HTML->setReadOnly(!DoEnabled);
        HTML->document()->setModified(false);
        break;
    case pgDocument:
        ShowDocument();
        break;
    case pgHTMLSource:
        HTMLMemo->setPlainText(StoredHtmlToText(p->HTMLText()));
        HTMLMemo->moveCursor(QTextCursor::Start);
        HTMLMemo->document()->setModified(false);
        break;
    default:
        break;
    }
}

void TPhraseFrame::ShowPicture()
{
    TVdkPhrase* p = Phrase();
    QImage image;
    if (p && p->LoadGraphic(image)) {
        QPixmap pixmap = QPixmap::fromImage(image);
        // The picture is shrunk to the label but not enlarged, with 2000 pixels a side as the
        // upper limit. A 4000 by 1000 picture in an 800 by 600 label is shown at 800 by 200.
        const QSize room = Image->size().boundedTo(QSize(2000, 2000));
        if (pixmap.width() > room.width() || pixmap.height() > room.height())
            pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        Image->setPixmap(pixmap);
    } else if (p && !p->GraphicStream().isEmpty()) {
        Image->setText(vdkctl::FormatText(TranslateStr(3261), {p->GraphicExt(), QString::number(p->GraphicStream().size())}));
    } else {
        Image->clear();
    }
}

// Picks the visible commands for the current page and rights. The format commands leave out the
// page already shown, with the HTML source page counting as HTML. PhrasePopupPopup works out
// InComment before it calls this.
void TPhraseFrame::UpdateActionVisibility()
{
    TVdkPhrase* p = Phrase();
    const bool canChange = p && DoEnabled;
    const bool doc = fViewMode == pgDocument;
    PlainAct->setVisible(fViewMode != pgPlain && canChange);
    RTFAct->setVisible(fViewMode != pgRich && canChange);
    HTMLAct->setVisible(fViewMode != pgHTML && fViewMode != pgHTMLSource && canChange);
    WordAct->setVisible(!doc && canChange);
    SourceAct->setVisible((fViewMode == pgHTML || fViewMode == pgHTMLSource) && fEditHTML);
    SourceAct->setChecked(fShowHTMLSource);
    EditUndo->setVisible(fViewMode == pgPlain || fViewMode == pgRich || fViewMode == pgHTMLSource);
    const bool plain = fViewMode == pgPlain && p;
    const QString stored = p ? p->PlainText() : QString();
    // These look at the phrase's stored text and at the disk, so an item appears when the whole
    // text is a link to an existing file. The commands test the text in Memo again when they run.
    ImportImgItem->setVisible(plain && canChange && !GetLinkedImageFile(stored).isEmpty());
    ImportTextItem->setVisible(plain && canChange && !GetLinkedTextFile(stored).isEmpty());
    ImportDocItem->setVisible(plain && canChange && !GetLinkedWordFile(stored).isEmpty());
    CommentAct->setVisible(plain && !InComment && Memo->textCursor().hasSelection());
    UncommentAct->setVisible(plain && InComment);
}

void TPhraseFrame::UpdateControls()
{
    TTriggerFrame::UpdateControls();
    if (!Phrase())
        return;
    RTFToolBar->setVisible(DoEnabled);
    HTMLToolBar->setVisible(DoEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{Memo, RichMemo, HTMLMemo})
        if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            e->setReadOnly(!DoEnabled);
    RichMemo->setReadOnly(!DoEnabled);
    HTML->setReadOnly(!DoEnabled);
}

void TPhraseFrame::SetCountMode(int value)
{
    fCountMode = qBound(0, value, 2);
    UpdateCharCount();
}

// Pages without a case here, namely the picture, the document and the HTML source, leave the text
// empty, and CountLabelText then returns the bare caption.
void TPhraseFrame::UpdateCharCount()
{
    QString text;
    switch (fViewMode) {
    case pgPlain: text = CleanPlainText(); break;
    case pgRich: text = vdk::rtf::RichViewToText(*RichMemo->document()); break;
    case pgHTML: text = HTML->toPlainText(); break;
    default: break;
    }
    ContentLbl->setText(CountLabelText(fPageCaption, fCountMode, text));
}

void TPhraseFrame::ContentChanged()
{
    // The count is refreshed after changes made by the code as well, so the timer starts before
    // the test that keeps such changes from touching fWasNew and fContentEdited.
    CharCountUpdateTimer->start();
    if (fSkipTextChange || SkipCheck || !curData)
        return;
    fWasNew = false;
    fContentEdited = true;
}

void TPhraseFrame::DescriptionTyped()
{
    TVdkPhrase* p = Phrase();
    // Copying stops as soon as the user has written a text of his own, since ContentChanged clears
    // fWasNew then.
    if (SkipCheck || !p || !fWasNew || fViewMode != pgPlain)
        return;
    if (p->Metafile() || !p->RichText().isEmpty() || !p->StoredHTMLText().isEmpty())
        return;
    // Without the flag the copy itself would clear fWasNew, and the second typed letter would no
    // longer be copied.
    fSkipTextChange = true;
    Memo->setPlainText(DescEdit->text());
    fSkipTextChange = false;
}

QString TPhraseFrame::TextToConvert()
{
    // The copy of a new phrase's description is no text the user wrote: the
    // phrase takes its new format empty.
    if (fWasNew && Memo->toPlainText() == DescEdit->text())
        return QString();
    return LinesWithCRLF(CleanPlainText());
}

void TPhraseFrame::SelectDescriptionCopy()
{
    // The copy stands in for the text until the user writes one: the first visit
    // takes it whole, so that typing replaces it instead of adding to it.
    if (!fWasNew || fCopySelected || fViewMode != pgPlain || Memo->toPlainText().isEmpty()
        || Memo->toPlainText() != DescEdit->text())
        return;
    fCopySelected = true;
    // After the click that brought the focus has placed its caret.
    QTimer::singleShot(0, Memo, [memo = QPointer<QPlainTextEdit>(Memo)] {
        if (memo)
            memo->selectAll();
    });
}

void TPhraseFrame::ApplyMemoFontSize(int size)
{
    fMemoFontSize = size;
    for (QPlainTextEdit* memo : {static_cast<QPlainTextEdit*>(Memo), HTMLMemo}) {
        QFont f = memo->font();
        f.setPointSize(size);
        memo->setFont(f);
    }
}

void TPhraseFrame::SetShowSpecialChars(bool show)
{
    for (QTextDocument* doc : {Memo->document(), RichMemo->document(), HTMLMemo->document()}) {
        // The option is read, changed and put back so that its other settings, such as the wrap
        // mode, survive.
        QTextOption option = doc->defaultTextOption();
        QTextOption::Flags flags = option.flags();
        flags.setFlag(QTextOption::ShowTabsAndSpaces, show);
        flags.setFlag(QTextOption::ShowLineAndParagraphSeparators, show);
        option.setFlags(flags);
        doc->setDefaultTextOption(option);
    }
}

void TPhraseFrame::SetWordWrap(bool wrap)
{
    Memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    HTMLMemo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    RichMemo->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TPhraseFrame::SetSyntaxHighlighting(bool on)
{
    // The macro highlighter stays on its document and just switches its colours, because
    // PhrasePopupPopup still asks it for the token at the caret. The HTML highlighter is detached
    // instead; the test avoids setting the same document again.
    Highlighter->SetColoring(on);
    if (on != (HTMLSyn->document() != nullptr))
        HTMLSyn->setDocument(on ? HTMLMemo->document() : nullptr);
}

// Gives the HTML in stored form and, if asked, the plain text that goes with it. On the source
// page the user's own markup is returned as typed and parsed just for the plain text; on the HTML
// page the markup is produced from the document.
QString TPhraseFrame::HtmlOfPage(QString* plain) const
{
    if (fViewMode == pgHTMLSource) {
        QTextDocument doc;
        doc.setHtml(HTMLMemo->toPlainText());
        if (plain)
            *plain = vdk::rtf::RichViewToText(doc);
        return vdk::UTF8BytesStr(HTMLMemo->toPlainText());
    }
    if (plain)
        *plain = vdk::rtf::RichViewToText(*HTML->document());
    return vdk::rtf::RichViewToHTML(*HTML->document());
}

void TPhraseFrame::SaveContent()
{
    TVdkPhrase* p = Phrase();
    if (!p)
        return;
    // The macros in the phrase are collected before it is written, so that the host gets the state
    // before together with the phrase after. The scope guard makes the report on every way out
    // from here on, even for a page that wrote nothing.
    QStringList before;
    for (const QString& text : {p->GetPlainText(true), p->RichText(), p->StoredHTMLText()})
        before += vdkdata::GuardedMacros(text);
    const auto written = qScopeGuard([&] { HostOrDefault().PhraseWrittenHere(*p, before); });
    switch (fViewMode) {
    case pgPlain: {
        const QString text = CleanPlainText();
        // A page left as it was shown writes nothing: the phrase may have
        // changed meanwhile (a capture, a bulk edit, a change read from its
        // database), and that change stays.
        if (text == fShownPlain)
            break;
        // The plain view never overwrites rich content it does not show.
        if ((text != p->PlainText() || p->PlainText().isEmpty()) && p->RichText().isEmpty() && !p->Metafile())
            p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        fShownPlain = text;
        break;
    }
    case pgRich:
        // A document read from another program's RTF is written back only once edited.
        if (RichMemo->document()->isModified())
            p->SetDataStream(vdk::rtf::RichViewToText(*RichMemo->document()),
                             vdk::RemoveRTFLastPar(vdk::rtf::RichViewToRTF(*RichMemo->document())), QString(),
                             nullptr, nullptr, QString(), QString());
        break;
    case pgHTML:
    case pgHTMLSource: {
        const QTextDocument* doc = fViewMode == pgHTML ? HTML->document() : HTMLMemo->document();
        // An HTML page nobody touched is not written: exporting its document would replace the
        // stored markup by the editor's own.
        if (!doc->isModified())
            break;
        QString plain;
        const QString html = HtmlOfPage(&plain);
        p->SetDataStream(plain, QString(), html, nullptr, nullptr, QString(), QString());
        break;
    }
    default:
        break;
    }
}

// A failure in the content is logged and does not keep the base class from saving its part.
// fContentEdited is cleared after that, since SaveOwn decides by it whether the phrase changes its
// kind.
void TPhraseFrame::SaveData()
{
    if (!Phrase())
        return;
    try {
        SaveContent();
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Saving the phrase content failed: ") + QString::fromUtf8(e.what()), false,
                       TLogger::Exceptions);
    }
    TTriggerFrame::SaveData();
    fWasNew = false;
    fContentEdited = false;
    LastSelStart = Memo->textCursor().position();
}

void TPhraseFrame::SaveOwn()
{
    TVdkPhrase* p = Phrase();
    if (p && p == fEditedPhrase)
        SaveOLE();
    // Only an edit may change what kind the phrase is: merely viewing a phrase
    // must never drop the content its page does not show.
    const int mode = StoredModeOfPage(fViewMode);
    if (fContentEdited && p->CheckCanChange(false, false) && mode != p->StoredViewMode())
        p->SetViewMode(TPhraseViewMode(mode));
}

// Edits are written to the phrase before the view switches, because ShowContent fills the other
// page from the phrase and would lose them. Without a phrase the choice is still remembered for
// the next one.
void TPhraseFrame::SetShowHTMLSource(bool value)
{
    TVdkPhrase* p = Phrase();
    if (p && (fViewMode == pgHTML || fViewMode == pgHTMLSource)) {
        const QTextDocument* doc = fViewMode == pgHTML ? HTML->document() : HTMLMemo->document();
        if (doc->isModified()) {
            QString plain;
            const QString html = HtmlOfPage(&plain);
            p->SetDataStream(plain, QString(), html, nullptr, nullptr, QString(), QString());
        }
    }
    fShowHTMLSource = value;
    if (p)
        ShowContent();
}

bool TPhraseFrame::Confirmed() const
{
    return ShowTableMessage(2) == vdkdlg::mrYes;
}

// DocumentContent and WordActExecute hold fConverting while they wait for the converter, so no
// second conversion starts meanwhile.
bool TPhraseFrame::CanConvert() const
{
    TVdkPhrase* p = Phrase();
    // A phrase that may not be changed keeps all it holds.
    return p && p->CheckCanChange(false, false) && !fConverting;
}

// Common end of the conversions: stores the texts, sets the mode and fills the new page from the
// phrase. The order matters, as ShowContent reads the mode back. Callers take their texts from the
// old page before they call.
void TPhraseFrame::FinishConversion(const QString& plain, const QString& rtf, const QString& html, int mode,
                                    QWidget* focus)
{
    TVdkPhrase* p = Phrase();
    p->SetDataStream(plain, rtf, html, nullptr, nullptr, QString(), QString());
    p->SetViewMode(TPhraseViewMode(mode));
    // Leaving HTML ends the source view as well. A conversion to HTML keeps it, so the source page
    // may open; HTML is then hidden and the focus test below skips it.
    if (mode != pgHTML)
        fShowHTMLSource = false;
    fContentEdited = false;
    ShowContent();
    if (focus && focus->isVisible())
        focus->setFocus();
}

void TPhraseFrame::PlainActExecute()
{
    TVdkPhrase* p = Phrase();
    if (!CanConvert() || fViewMode == pgPlain)
        return;
    if ((!p->RichText().isEmpty() || !p->StoredHTMLText().isEmpty() || p->Metafile()) && !Confirmed())
        return;
    switch (fViewMode) {
    case pgRich:
        FinishConversion(vdk::rtf::RichViewToText(*RichMemo->document()), QString(), QString(), pgPlain, Memo);
        break;
    case pgPicture:
        // Nothing to take from a picture: the page changes and the picture goes.
        FinishConversion(p->PlainText(), QString(), QString(), pgPlain, Memo);
        break;
    case pgHTML:
    case pgHTMLSource: {
        QString plain;
        HtmlOfPage(&plain);
        FinishConversion(plain, QString(), QString(), pgPlain, Memo);
        break;
    }
    case pgDocument: {
        QString plain, rtf, html;
        // False means that the conversion failed or the phrase is no longer shown; the document is
        // then left as it is.
        if (DocumentContent(plain, rtf, html))
            FinishConversion(plain, QString(), QString(), pgPlain, Memo);
        break;
    }
    default:
        break;
    }
}

void TPhraseFrame::RTFActExecute()
{
    TVdkPhrase* p = Phrase();
    if (!CanConvert() || fViewMode == pgRich)
        return;
    if (fViewMode != pgPlain && fViewMode != pgDocument && !Confirmed())
        return;
    switch (fViewMode) {
    case pgPlain: {
        const QString lines = TextToConvert();
        FinishConversion(lines, PlainTextToStoredRtf(lines), QString(), pgRich, RichMemo);
        break;
    }
    case pgPicture:
        FinishConversion(QString(), QString(), QString(), pgRich, RichMemo);
        break;
    case pgHTML:
    case pgHTMLSource: {
        // HTMLActExecute stores the RTF beside the HTML when it converts from rich text. As long
        // as the HTML page is unedited, that RTF is taken back as it was, which loses less than
        // converting the HTML.
        if (!p->RichText().isEmpty() && fViewMode == pgHTML && !HTML->document()->isModified()) {
            FinishConversion(p->PlainText(), p->RichText(), QString(), pgRich, RichMemo);
            break;
        }
        QString plain;
        const QString html = HtmlOfPage(&plain);
        FinishConversion(plain, vdk::RemoveRTFLastPar(vdk::rtf::HtmlToRtf(html)), QString(), pgRich, RichMemo);
        break;
    }
    case pgDocument: {
        QString plain, rtf, html;
        if (DocumentContent(plain, rtf, html))
            FinishConversion(plain, rtf, QString(), pgRich, RichMemo);
        break;
    }
    default:
        break;
    }
}

void TPhraseFrame::HTMLActExecute()
{
    TVdkPhrase* p = Phrase();
    if (!CanConvert() || fViewMode == pgHTML || fViewMode == pgHTMLSource)
        return;
    switch (fViewMode) {
    case pgPlain: {
        const QString lines = TextToConvert();
        FinishConversion(lines, QString(), PlainTextToStoredHtml(lines), pgHTML, HTML);
        break;
    }
    case pgRich: {
        const QTextDocument& doc = *RichMemo->document();
        FinishConversion(vdk::rtf::RichViewToText(doc), vdk::RemoveRTFLastPar(vdk::rtf::RichViewToRTF(doc)),
                         vdk::rtf::RichViewToHTML(doc), pgHTML, HTML);
        break;
    }
    case pgPicture:
        FinishConversion(p->PlainText(), QString(), QString(), pgHTML, HTML);
        break;
    case pgDocument: {
        QString plain, rtf, html;
        if (DocumentContent(plain, rtf, html))
            FinishConversion(plain, rtf, html, pgHTML, HTML);
        break;
    }
    default:
        break;
    }
}

void TPhraseFrame::BrowseBtnClick()
{
    TVdkPhrase* p = Phrase();
    if (!p || !DoEnabled)
        return;
    const std::optional<QString> file = DialogService().OpenFileName(
        QString(), QStringLiteral("png"), QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp|All|*.*"));
    if (!file)
        return;
    SaveData();
    QByteArray bytes;
    QString ext;
    if (!ReadPictureFile(*file, bytes, ext))
        return;
    p->SetDataStream(QString(), QString(), QString(), &bytes, nullptr, ext, *file);
    ShowPicture();
}

void TPhraseFrame::Changetoabitmapfilelink1Click()
{
    TVdkPhrase* p = Phrase();
    if (!p || p->GraphicStream().isEmpty() || !p->CheckCanChange(false, false))
        return;
    // The stored name comes with the phrase file, perhaps from someone else:
    // the user always says where the picture goes.
    const std::optional<QString> chosen =
        DialogService().SaveFileName(QString(), p->ImageFileName(), p->GraphicExt(), QString());
    if (!chosen)
        return;
    const QString target = *chosen;
    // The path is split into its parts after the separators are unified, so ".." counts just as a
    // whole part: a file "a..b" passes, "C:\a\..\b" does not.
    if (!QDir::isAbsolutePath(target) || QDir::fromNativeSeparators(target).split(u'/').contains(QStringLiteral(".."))) {
        DialogService().ExMessage(TranslateStr(823), TranslateStr(3263), vdkdlg::OK);
        return;
    }
    QFile file(target);
    // The phrase gives up its picture for the link further down, so the file has to be written in
    // full first: a short write or a failed flush ends here with the picture still in the phrase.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(p->GraphicStream()) != p->GraphicStream().size()
        || !file.flush()) {
        DialogService().ExMessage(TranslateStr(825), file.errorString(), vdkdlg::OK);
        return;
    }
    file.close();
    p->SetDataStream(QStringLiteral("{#imgfile %1}").arg(target), QString(), QString(), nullptr, nullptr, QString(),
                     QString());
    p->SetViewMode(pgPlain);
    ShowContent();
}

void TPhraseFrame::ImportImgItemClick()
{
    TVdkPhrase* p = Phrase();
    const QString name = p ? GetLinkedImageFile(CleanPlainText().trimmed()) : QString();
    if (name.isEmpty() || !p->CheckCanChange(false, false))
        return;
    QByteArray bytes;
    QString ext;
    if (!ReadPictureFile(name, bytes, ext))
        return;
    p->SetDataStream(QString(), QString(), QString(), &bytes, nullptr, ext, name);
    // Plain is a valid stored mode that ShownPage would keep, so the mode must change before
    // ShowContent or the picture would not be shown.
    p->SetViewMode(pgPicture);
    ShowContent();
}

void TPhraseFrame::ImportTextItemClick()
{
    TVdkPhrase* p = Phrase();
    const QString name = p ? GetLinkedTextFile(CleanPlainText().trimmed()) : QString();
    if (name.isEmpty() || !p->CheckCanChange(false, false))
        return;
    bool ok = false;
    const QString text = ReadLinkedText(name, ok);
    if (!ok)
        return;
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    ShowContent();
}

// The linked document goes into the phrase file as the phrase's embedded
// document; a file that is no word-processor document changes nothing.
void TPhraseFrame::ImportDocItemClick()
{
    TVdkPhrase* p = Phrase();
    const QString name = p ? GetLinkedWordFile(CleanPlainText().trimmed()) : QString();
    if (name.isEmpty() || !p->CheckCanChange(false, false))
        return;
    // 64 shifted left by 20 bits is 67,108,864 bytes, or 64 MiB. The size is checked before
    // readAll so that a larger file is not read into memory.
    constexpr qint64 kMaxDocumentBytes = qint64(64) << 20;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDocumentBytes)
        return;
    const QByteArray bytes = file.readAll();
    if (!IsWordDocument(bytes))
        return;
    p->SetDataStream(QString(), QString(), QString(), nullptr, &bytes, QString(), QString());
    p->SetViewMode(pgDocument);
    ShowContent();
}

void TPhraseFrame::PhrasePopupPopup()
{
    MacroItem->clear();
    // For pages other than plain text, bits 0, 1 and 7 make 131, a limited set of command kinds; 0
    // for plain text sets no limit.
    const unsigned kinds = fViewMode == pgPlain ? 0u : (1u << 0) | (1u << 1) | (1u << 7);
    HostOrDefault().BuildMacroMenu(
        MacroItem, kinds, [this](int index) { MacroClick(index); }, [this](int position) { LDAPClick(position); });
    MacroItem->menuAction()->setVisible(DoEnabled && (fViewMode == pgPlain || fViewMode == pgRich || fViewMode == pgHTML));
    if (fViewMode == pgPlain) {
        InComment = false;
        // The comment commands depend on the token at the caret. On the other pages InComment
        // keeps its last value, but there UpdateActionVisibility hides both commands whatever it
        // says.
        const QTextCursor c = Memo->textCursor();
        if (const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock()))
            InComment = a->FriendlyName == u"Comment";
    }
    UpdateActionVisibility();
}

// The codes are those given in the constructor: 0 undo, 1 cut, 2 copy, 3 paste, 4 delete, and
// select all for the rest. Undo does nothing on the HTML page, where UpdateActionVisibility hides
// it too. The picture and document pages have no text to act on.
void TPhraseFrame::EditAction(int which)
{
    if (fViewMode == pgPlain || fViewMode == pgHTMLSource) {
        QPlainTextEdit* m = fViewMode == pgPlain ? static_cast<QPlainTextEdit*>(Memo) : HTMLMemo;
        switch (which) {
        case 0: m->undo(); break;
        case 1: m->cut(); break;
        case 2: m->copy(); break;
        case 3: m->paste(); break;
        case 4: m->textCursor().removeSelectedText(); break;
        default: m->selectAll(); break;
        }
    } else if (fViewMode == pgRich || fViewMode == pgHTML) {
        QTextEdit* e = fViewMode == pgRich ? RichMemo : HTML;
        switch (which) {
        case 0: if (fViewMode == pgRich) e->undo(); break;
        case 1: e->cut(); break;
        case 2: e->copy(); break;
        case 3: e->paste(); break;
        case 4: e->textCursor().removeSelectedText(); break;
        default: e->selectAll(); break;
        }
    }
}

void TPhraseFrame::InsertMacroText(const QString& text)
{
    // A cancelled dialog leaves the text as it was.
    if (text.isEmpty() || !DoEnabled)
        return;
    switch (fViewMode) {
    case pgPlain: {
        // setPosition moves the anchor along, so the selection is dissolved and insertText cannot
        // replace it; the caret ends up behind the new text.
        QTextCursor c = Memo->textCursor();
        // The macro goes in where the selection starts; the selected text stays.
        c.setPosition(c.selectionStart());
        c.insertText(text);
        Memo->setTextCursor(c);
        if (Memo->isVisible())
            Memo->setFocus();
        break;
    }
    case pgRich:
    case pgHTML: {
        QTextEdit* e = fViewMode == pgRich ? RichMemo : HTML;
        QTextCursor c = e->textCursor();
        c.setPosition(c.selectionStart());
        c.insertText(text);
        e->setTextCursor(c);
        e->setFocus();
        break;
    }
    default:
        break;
    }
}

void TPhraseFrame::InsertText(const QString& text)
{
    // From here on the text is no longer a copy, so typing in the description must not overwrite
    // it.
    fWasNew = false;
    QTextCursor c = Memo->textCursor();
    c.setPosition(c.selectionStart());
    c.insertText(text);
    Memo->setTextCursor(c);
}

void TPhraseFrame::InsertAutotext(const QString& autotext, bool isFolder)
{
    fWasNew = false;
    QString macro;
    // A folder goes through the macro dialog, which may come back empty; a phrase is named
    // directly, as the command name followed by its first autotext.
    if (isFolder) {
        macro = HostOrDefault().ShowMacroDialog(vdkmacro::kInsertCommandIndex, autotext);
    } else {
        const vdkmacro::TMacroCommand* row = vdkmacro::MacroCommandAt(vdkmacro::kInsertCommandIndex);
        macro = QStringLiteral("{#%1 %2}").arg(QString::fromUtf16(row->Name), vdkdata::FirstAutotext(autotext));
    }
    if (!macro.isEmpty())
        InsertText(macro);
}

// Looks for a link first, then for a picture, and returns an empty string when the point has
// neither, which makes eventFilter hide the tip.
QString TPhraseFrame::HtmlHintAt(const QPoint& pos) const
{
    const QString href = HTML->anchorAt(pos);
    if (!href.isEmpty())
        return href;
    // The character left of the point is the picture when the point lies on its right half.
    for (int offset : {0, -1}) {
        QTextCursor c = HTML->cursorForPosition(pos);
        // charFormat describes the character before the cursor. The second round therefore steps
        // right to test the character after the point, and stops at the end of the text.
        if (offset && !c.movePosition(QTextCursor::Right))
            break;
        const QTextCharFormat f = c.charFormat();
        if (f.isImageFormat()) {
            QString source = f.toImageFormat().name();
            // An embedded picture's address is its whole data, so it is cut after the comma:
            // "data:image/png;base64," and an ellipsis remain.
            if (source.startsWith(QLatin1String("data:")))
                source = source.left(source.indexOf(u',') + 1) + QStringLiteral("\u2026");
            return source + u'\n' + TranslateStr(2932);
        }
    }
    return QString();
}

// Order matters here: drags over the memo come first, then MacroMemoEvent may take the event, then
// the frame's own clicks, tips and keys. Returning true ends the event; branches that do not
// return fall through to the base class.
bool TPhraseFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Filters see events while the frame is still being built.
    if (!Memo || !HTML || !HTMLMemo)
        return TTriggerFrame::eventFilter(watched, event);
    if (watched == Memo->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!OnMemoDragOver || Memo->isReadOnly() || !OnMemoDragOver(drag->mimeData()))
                break;
            // The caret follows the pointer, so the user sees where the text would go.
            Memo->setTextCursor(Memo->cursorForPosition(drag->position().toPoint()));
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!OnMemoDrop || Memo->isReadOnly() || !OnMemoDragOver || !OnMemoDragOver(drop->mimeData()))
                break;
            Memo->setTextCursor(Memo->cursorForPosition(drop->position().toPoint()));
            // The handler reports what it did; that answer, not the proposed action, goes back to
            // the drag source, which could otherwise delete data it believes moved.
            const Qt::DropAction action = OnMemoDrop(drop->mimeData());
            drop->setDropAction(action);
            if (action == Qt::IgnoreAction)
                drop->ignore();
            else
                drop->accept();
            return true;
        }
        default:
            break;
        }
    }
    if (MacroMemoEvent(watched, event))
        return true;
    if (watched == HTML->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString hint = HtmlHintAt(help->pos());
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint, HTML, QRect(), 6000);
        return true;
    } else if (watched == HTML->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (DoEnabled && HTML->cursorForPosition(pos).charFormat().isImageFormat()) {
            HTMLToolBar->InsertPicture();
            return true;
        }
    } else if (watched == HTMLMemo && event->type() == QEvent::KeyPress) {
        if (MacroMemoKeyPress(HTMLMemo, static_cast<QKeyEvent*>(event)))
            return true;
    } else if (watched == Memo && event->type() == QEvent::FocusIn) {
        SelectDescriptionCopy();
    } else if (watched == ContentLbl && event->type() == QEvent::MouseButtonRelease) {
        // Runs 0, 1, 2 and back to 0: caption alone, all characters, characters without blanks.
        SetCountMode((fCountMode + 1) % 3);
        return true;
    } else if (watched == OleContainer && event->type() == QEvent::MouseButtonRelease
               && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        EditOLE();
        return true;
    } else if (watched == OlePage->viewport() && event->type() == QEvent::Resize) {
        // The preview is scaled after the resize event is over; with the standard size or no
        // preview there is nothing to refit.
        if (fDocumentFit && !fPreview.isNull())
            QTimer::singleShot(0, this, [this] { ApplyPreview(); });
    } else if (watched == Image && event->type() == QEvent::MouseButtonDblClick) {
        BrowseBtnClick();
        return true;
    }
    return TTriggerFrame::eventFilter(watched, event);
}

// Works out the step, the last step and the text number of one balloon. With neither autotexts nor
// expert rows there is no third balloon, so step 1 is then the last one. With a picture, step 1
// turns into {2, 2, 2812}.
TNewPhraseWizStep NewPhraseWizardStep(int step, int viewMode, bool autotextsActive, bool expertShown)
{
    // A picture has no text to type: the wizard goes on to the abbreviation.
    if (step == 1 && viewMode == pgPicture)
        step = 2;
    switch (step) {
    case 0: return {0, 2, 2810};
    case 1: return {1, autotextsActive || expertShown ? 2 : 1, 2811};
    case 2: return {2, 2, 2812};
    default: return {};
    }
}

// Shows the balloon for one step and passes a callback that leads to the next. Both the callback
// and the delayed call hold a QPointer, since the frame may be destroyed while a balloon is open.
void TPhraseFrame::NewPhraseWizStep(int step)
{
    const TNewPhraseWizStep s = NewPhraseWizardStep(step, fViewMode, AutotextsActive(), ExpertRowsShown());
    if (s.Step < 0)
        return;
    QPointer<TPhraseFrame> self(this);
    // The balloon's own button runs the step: the next balloon replaces it once that click is over.
    auto next = [self](TBubbleWizForm*, int nextStep) {
        QTimer::singleShot(0, self, [self, nextStep] {
            if (self)
                self->NewPhraseWizStep(nextStep);
        });
    };
    const QString text = TranslateStr(s.TextId);
    switch (s.Step) {
    case 0:
        ShowWizardBubbleAtControl(DescEdit, DescEdit, text, next, s.LastStep, 0);
        break;
    case 1: {
        QWidget* editor = nullptr;
        switch (fViewMode) {
        case pgPlain: editor = Memo; break;
        case pgRich: editor = RichMemo; break;
        case pgHTML: editor = HTML; break;
        case pgHTMLSource: editor = HTMLMemo; break;
        case pgDocument: editor = OleContainer; break;
        default: break;
        }
        if (!editor)
            return;
        // The balloon points to a spot 25 pixels in from the editor's lower left corner, given as
        // a 1 by 1 rectangle in screen coordinates.
        const QPoint point = editor->mapToGlobal(QPoint(25, editor->height() - 25));
        ShowWizardBubbleAtRect(QRect(point, QSize(1, 1)), editor, text, next, s.LastStep, 1, false,
                               TBalloonPosition::bpBottomLeft);
        break;
    }
    case 2: {
        QWidget* edit = RegExMemo->isVisibleTo(this) ? static_cast<QWidget*>(RegExMemo)
                        : AbbrevEdit->isVisibleTo(this) ? static_cast<QWidget*>(AbbrevEdit)
                                                        : nullptr;
        if (!edit)
            return;
        QWidget* from = AbbrevLabel->isVisibleTo(this) ? static_cast<QWidget*>(AbbrevLabel) : edit;
        ShowWizardBubbleAtControl(from, edit, text, next, s.LastStep, 2);
        break;
    }
    default:
        break;
    }
}

void TPhraseFrame::ShowDropBubble(int charPos)
{
    QTextCursor cursor = Memo->textCursor();
    // characterCount includes the closing paragraph mark, so the last caret position is one less:
    // an empty memo counts 1 and gives 0.
    cursor.setPosition(qBound(0, charPos, Memo->document()->characterCount() - 1));
    Memo->setTextCursor(cursor);
    const QRect caret = Memo->cursorRect();
    ShowHelpBubbleAtRect(QRect(Memo->viewport()->mapToGlobal(caret.topLeft()), caret.size()), TranslateStr(2058),
                         false, -1);
}

void TPhraseFrame::DocumentMessage(const QString& text) const
{
    DialogService().ExMessage(TranslateStr(5420), text, vdkdlg::OK);
}

void TPhraseFrame::ShowDocument()
{
    TVdkPhrase* p = Phrase();
    const QByteArray document = p ? p->OLEStream() : QByteArray();
    // The hash stands for the document: a preview already made for the same bytes is shown at
    // once, while one of other bytes is dropped before it can be seen.
    const QByteArray hash = vdk::TDocumentWork::Hash(document);
    if (hash != fPreviewHash)
        fPreview = QImage();
    fPreviewHash = hash;
    FitItem->setChecked(fDocumentFit);
    StandardItem->setChecked(!fDocumentFit);
    const QString size = QLocale().toString(qlonglong(document.size()));
    vdk::TDocumentConverter* converter = vdk::DocumentConverter();
    if (!converter || !converter->Available()) {
        vdk::TConversion missing;
        missing.Error = vdk::ceNoConverter;
        OleContainer->setPixmap(QPixmap());
        OleContainer->setText(vdkctl::FormatText(TranslateStr(5405), {size, vdk::ConversionMessage(missing)}));
        return;
    }
    if (fPreview.isNull()) {
        OleContainer->setPixmap(QPixmap());
        OleContainer->setText(TranslateStr(5404));
    } else {
        ApplyPreview();
    }
    QPointer<TPhraseFrame> self(this);
    // The answer may come later, so the hash asked for travels with it. That also sorts out a
    // preview of this phrase's former document after a save has replaced it.
    vdk::DocumentWork().Preview(document, [self, hash, size](const QImage& image, const vdk::TConversion& result) {
        // The frame may show another phrase by now.
        if (!self || self->fPreviewHash != hash || self->fViewMode != pgDocument)
            return;
        if (image.isNull()) {
            self->OleContainer->setPixmap(QPixmap());
            self->OleContainer->setText(
                vdkctl::FormatText(TranslateStr(5405), {size, vdk::ConversionMessage(result)}));
            return;
        }
        self->fPreview = image;
        self->ApplyPreview();
    });
}

void TPhraseFrame::ApplyPreview()
{
    if (fPreview.isNull() || fViewMode != pgDocument)
        return;
    // In fit mode the scroll area stretches the label to its viewport; in standard mode the label
    // takes the size of the page, set at the end, and scroll bars reach the rest.
    OlePage->setWidgetResizable(fDocumentFit);
    QPixmap page = QPixmap::fromImage(fPreview);
    if (fDocumentFit) {
        const QSize room = OlePage->viewport()->size();
        // A viewport with a side of one pixel or less gives no useful size to scale to; the page
        // is then left unscaled.
        if (room.width() > 1 && room.height() > 1)
            page = page.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    OleContainer->setText(QString());
    OleContainer->setPixmap(page);
    if (!fDocumentFit)
        OleContainer->resize(page.size());
}

void TPhraseFrame::SetDocumentFit(bool fit)
{
    fDocumentFit = fit;
    FitItem->setChecked(fit);
    StandardItem->setChecked(!fit);
    ApplyPreview();
}

// True for an active session that belongs to the phrase on screen; a session of another phrase
// does not count.
bool TPhraseFrame::OLEEditing() const
{
    return fEditSession && fEditSession->Active() && fEditedPhrase && fEditedPhrase == curData;
}

void TPhraseFrame::EditOLE()
{
    TVdkPhrase* p = Phrase();
    if (!p || fViewMode != pgDocument || OLEEditing() || !DoEnabled || !p->CheckCanChange(false, false))
        return;
    const QString ext = vdk::DocumentExtension(vdk::SniffDocument(p->OLEStream()));
    if (ext.isEmpty())
        return;
    // One session object serves the later edits too. Its callbacks read fEditedPhrase when they
    // run, not the p of the call that made them, so they follow the phrase last opened.
    if (!fEditSession) {
        fEditSession = std::make_unique<TDocumentEditSession>();
        QPointer<TPhraseFrame> self(this);
        fEditSession->OnSaved = [self](const QByteArray& document) {
            if (self && self->fEditedPhrase)
                self->DocumentSaved(self->fEditedPhrase, document);
        };
        fEditSession->OnRejected = [self](const QString& reason) {
            if (self)
                self->DocumentMessage(vdkctl::FormatText(TranslateStr(5412), {reason}));
        };
    }
    QString error;
    // Set before Start so that a save reported early finds its phrase, and taken back if starting
    // fails.
    fEditedPhrase = p;
    if (!fEditSession->Start(p->OLEStream(), ext, error)) {
        fEditedPhrase = nullptr;
        DocumentMessage(vdkctl::FormatText(TranslateStr(5415), {error}));
        return;
    }
    ContentLbl->setText(fPageCaption + QStringLiteral(" \u2013 ") + TranslateStr(5411));
    if (DescEdit->isVisible())
        DescEdit->setFocus();
}

void TPhraseFrame::DocumentSaved(TVdkPhrase* phrase, const QByteArray& document)
{
    // Only the phrase shown is still known to exist.
    if (phrase != curData)
        return;
    if (!phrase->CheckCanChange(false, false)) {
        DocumentMessage(vdkctl::FormatText(TranslateStr(5412), {TranslateStr(5423)}));
        return;
    }
    phrase->Edit([&] {
        phrase->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
        // Comparing the bytes shows whether the phrase took the document. If not, the mode stays
        // as it was, and the same test after Edit tells the user that the document was not stored.
        if (phrase->OLEStream() != document)
            return false;
        phrase->SetViewMode(pgDocument);
        return true;
    });
    if (phrase->OLEStream() != document) {
        DocumentMessage(vdkctl::FormatText(TranslateStr(5412), {TranslateStr(5423)}));
        return;
    }
    if (fViewMode == pgDocument)
        ShowDocument();
}

// Does nothing unless the running session belongs to the phrase shown, so it must be called before
// curData changes.
void TPhraseFrame::SaveOLE()
{
    if (fEditSession && fEditSession->Active() && fEditedPhrase == curData)
        fEditSession->PickUp();
}

void TPhraseFrame::Loadfromfile1Click()
{
    TVdkPhrase* p = Phrase();
    if (!p || !DoEnabled || !p->CheckCanChange(false, false))
        return;
    const std::optional<QString> path = DialogService().OpenFileName(
        TranslateStr(5407).remove(u'&'), QStringLiteral("docx"),
        TranslateStr(5410) + QStringLiteral("|*.doc;*.docx;*.odt;*.rtf|All|*.*"));
    if (!path)
        return;
    constexpr qint64 kMaxDocumentBytes = qint64(64) << 20;
    QFile file(*path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxDocumentBytes)
        bytes = file.readAll();
    // A file that cannot be opened or exceeds 64 MiB leaves bytes empty and so takes the same way
    // out as one of an unknown kind.
    if (vdk::SniffDocument(bytes) == vdk::TDocKind::None) {
        DocumentMessage(vdkctl::FormatText(TranslateStr(5421), {QDir::toNativeSeparators(*path)}));
        ShowContent();
        return;
    }
    // The running session works on the old document; its next save would overwrite the file loaded
    // now.
    if (fEditedPhrase == p) {
        fEditSession->Stop();
        fEditedPhrase = nullptr;
    }
    p->Edit([&] {
        p->SetDataStream(QString(), QString(), QString(), nullptr, &bytes, QString(), QString());
        p->SetViewMode(pgDocument);
    });
    ShowContent();
}

// Converts the embedded document to HTML and derives the plain text and RTF from that. On false
// the outputs are not to be used; the user has been told why, except when the phrase went away
// during the wait.
bool TPhraseFrame::DocumentContent(QString& plain, QString& rtf, QString& html)
{
    TVdkPhrase* p = Phrase();
    const QByteArray document = p ? p->OLEStream() : QByteArray();
    const QString ext = vdk::DocumentExtension(vdk::SniffDocument(document));
    vdk::TConversion result;
    if (ext.isEmpty()) {
        result.Error = vdk::ceFailed;
        result.Detail = TranslateStr(5414);
    } else {
        SaveOLE();
        fConverting = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        result = vdk::DocumentWork().ConvertWaiting(document, ext, QStringLiteral("html:HTML (StarWriter)"), true);
        QApplication::restoreOverrideCursor();
        fConverting = false;
        // The phrase may have gone while the word processor worked.
        if (Phrase() != p)
            return false;
    }
    if (result.Ok()) {
        const QString source = QString::fromUtf8(result.Data);
        QTextDocument doc;
        doc.setHtml(source);
        plain = vdk::rtf::RichViewToText(doc);
        html = vdk::UTF8BytesStr(source);
        rtf = vdk::RemoveRTFLastPar(vdk::rtf::HtmlToRtf(html));
        // A document whose conversion holds nothing would leave an empty phrase.
        if (plain.trimmed().isEmpty() && !source.contains(QLatin1String("<img"), Qt::CaseInsensitive))
            result.Error = vdk::ceEmpty;
    }
    if (!result.Ok()) {
        DocumentMessage(vdk::ConversionMessage(result));
        return false;
    }
    return true;
}

void TPhraseFrame::WordActExecute()
{
    TVdkPhrase* p = Phrase();
    if (!CanConvert() || fViewMode == pgDocument)
        return;
    vdk::TDocumentConverter* converter = vdk::DocumentConverter();
    if (!converter || !converter->Available()) {
        vdk::TConversion missing;
        missing.Error = vdk::ceNoConverter;
        DocumentMessage(vdk::ConversionMessage(missing));
        return;
    }
    // Writes the page's edits to the phrase first, because the source below is taken from the
    // phrase and not from the editors.
    SaveContent();
    QString source;
    // The first form that yields something wins: HTML, then RTF, then the picture, and plain text
    // when the others give nothing.
    if (!p->StoredHTMLText().isEmpty())
        source = StoredHtmlToText(p->HTMLText());
    else if (!p->RichText().isEmpty())
        source = StoredHtmlToText(vdk::rtf::RtfToHtml(p->RichText()));
    if (source.isEmpty() && p->Metafile()) {
        // The picture travels inside the HTML as a data address, so no file beside it is needed;
        // if it cannot be loaded or encoded, the plain text is used.
        QImage picture;
        QByteArray png;
        QBuffer buffer(&png);
        if (p->LoadGraphic(picture) && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"))
            source = QStringLiteral("<html><body><img src=\"data:image/png;base64,%1\"></body></html>")
                         .arg(QString::fromLatin1(png.toBase64()));
    }
    if (source.isEmpty())
        source = StoredHtmlToText(PlainTextToStoredHtml(p->PlainText()));
    fConverting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    vdk::TConversion result =
        vdk::DocumentWork().ConvertWaiting(source.toUtf8(), QStringLiteral("html"), QStringLiteral("docx:MS Word 2007 XML"));
    QApplication::restoreOverrideCursor();
    fConverting = false;
    if (Phrase() != p)
        return;
    // What comes back is checked before it is stored, as it takes the place of the phrase's
    // present content. An unknown kind becomes an error.
    if (result.Ok() && vdk::SniffDocument(result.Data) == vdk::TDocKind::None) {
        result.Error = vdk::ceFailed;
        result.Detail = TranslateStr(5414);
    }
    if (!result.Ok()) {
        DocumentMessage(vdk::ConversionMessage(result));
        return;
    }
    p->SetDataStream(QString(), QString(), QString(), nullptr, &result.Data, QString(), QString());
    p->SetViewMode(pgDocument);
    fShowHTMLSource = false;
    fContentEdited = false;
    ShowContent();
}
