// The editor frame of a phrase: its description, its content in the page of
// its kind (plain text with the macro highlighter, rich text, picture, HTML
// preview or source, a word-processor document shown as a page picture and
// edited in the user's word processor), the conversions
// between the kinds, links to files, the word counter and the macro editing
// aids, above the trigger options.
#pragma once

#include "editors/MacroMemoAids.h"
#include "editors/TriggerFrame.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBrowser>

#include <functional>

class QLabel;
class QMimeData;
class QMenu;
class QScrollArea;
class TDocumentEditSession;
class QStackedWidget;
class QTimer;
class TFormatToolBar;
class THtmlSourceSyn;
class TSynVdkMacrosSyn;
class TVdkPhrase;

// What the phrase frame asks of the editor window beyond the frame contract.
class IPhraseFrameHost {
public:
    virtual ~IPhraseFrameHost() = default;
    // The window's Format, View, Macro and Insert menus follow the page shown (-1: none).
    virtual void UpdatePhrasePopup(int mode, TCustomVdkData* data) = 0;
    // Shows the phrase with that abbreviation.
    virtual void SelectItemByAutotext(const QString& autotext) = 0;
    virtual void ToggleGutter() = 0;
    // The user chose the document view's fit (true) or its own size (false).
    virtual void DocumentFitChosen(bool fit) = 0;
    // Fills menu with the macro commands of the kinds (bit n: kind n; 0 all);
    // a command item calls onCommand with its index, a directory entry onLdap with its position.
    virtual void BuildMacroMenu(QMenu* menu, unsigned kinds, const std::function<void(int)>& onCommand,
                                const std::function<void(int)>& onLdap) = 0;
    // The macro text the command's dialog gives for the parameters; empty when cancelled.
    virtual QString ShowMacroDialog(int command, const QString& params) = 0;
    // The user stored the phrase's text in the editor; Before: the macros that
    // act outside the text it held before (data/GuardedMacros.h). Those the
    // user wrote here are theirs.
    virtual void PhraseWrittenHere(TVdkPhrase& phrase, const QStringList& before)
    {
        (void)phrase;
        (void)before;
    }
};

// The macro menu and parameter dialogs of the program; the window's own parts do nothing.
class TDefaultPhraseFrameHost : public IPhraseFrameHost {
public:
    void UpdatePhrasePopup(int, TCustomVdkData*) override {}
    void SelectItemByAutotext(const QString&) override {}
    void ToggleGutter() override {}
    void DocumentFitChosen(bool) override {}
    void BuildMacroMenu(QMenu* menu, unsigned kinds, const std::function<void(int)>& onCommand,
                        const std::function<void(int)>& onLdap) override;
    QString ShowMacroDialog(int command, const QString& params) override;
};

// The document view's size modes as the configuration stores them: its own
// size (clipped) and fitted to the window (scaled).
enum TDocumentSizeMode { smClip = 0, smScale = 2 };

// The HTML view: an editable preview that runs no script and loads nothing
// from the network; only pictures inside the page or in local files show.
class THtmlView : public QTextBrowser {
public:
    explicit THtmlView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// A step of the new-phrase wizard: the balloon shown for a requested step in a
// page; Step -1: none.
struct TNewPhraseWizStep {
    int Step = -1;
    int LastStep = 2;
    int TextId = 0;
};
TNewPhraseWizStep NewPhraseWizardStep(int step, int viewMode, bool autotextsActive, bool expertShown);

class TPhraseFrame : public TTriggerFrame, public TMacroMemoAids {
public:
    explicit TPhraseFrame(QWidget* parent = nullptr);
    ~TPhraseFrame() override;

    QWidget* DataPanel = nullptr;
    QLabel* ContentLbl = nullptr;
    QStackedWidget* ViewControl = nullptr;
    QWidget* RTFPanel = nullptr;
    QTextEdit* RichMemo = nullptr;
    TFormatToolBar* RTFToolBar = nullptr;
    QLabel* Image = nullptr;
    QWidget* HTMLPanel = nullptr;
    THtmlView* HTML = nullptr;
    TFormatToolBar* HTMLToolBar = nullptr;
    // The document page: the first page's picture, fitted or at its size.
    QScrollArea* OlePage = nullptr;
    QLabel* OleContainer = nullptr;
    QMenu* OLEPopup = nullptr;
    QAction* Edit1 = nullptr;
    QAction* Loadfromfile1 = nullptr;
    QAction* FitItem = nullptr;
    QAction* StandardItem = nullptr;
    QPlainTextEdit* HTMLMemo = nullptr;
    THtmlSourceSyn* HTMLSyn = nullptr;
    QTimer* CharCountUpdateTimer = nullptr;

    QMenu* PhrasePopup = nullptr;
    QMenu* MacroItem = nullptr;
    QMenu* ImgPopup = nullptr;
    QAction* EditUndo = nullptr;
    QAction* EditCut = nullptr;
    QAction* EditCopy = nullptr;
    QAction* EditPaste = nullptr;
    QAction* EditDelete = nullptr;
    QAction* EditSelectAll = nullptr;
    QAction* CommentAct = nullptr;
    QAction* UncommentAct = nullptr;
    QAction* PlainAct = nullptr;
    QAction* RTFAct = nullptr;
    QAction* HTMLAct = nullptr;
    QAction* WordAct = nullptr;
    QAction* SourceAct = nullptr;
    QAction* ImportImgItem = nullptr;
    QAction* ImportTextItem = nullptr;
    QAction* ImportDocItem = nullptr;
    QAction* Changetoabitmapfilelink1 = nullptr;

    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override;
    void UpdateControls() override;

    TVdkPhrase* Phrase() const;
    // The page shown (0..5).
    int ViewMode() const { return fViewMode; }
    bool ShowHTMLSource() const { return fShowHTMLSource; }
    void SetShowHTMLSource(bool value);
    bool WasNew() const { return fWasNew; }
    void SetWasNew(bool value) { fWasNew = value; }
    bool EditHTML() const { return fEditHTML; }
    void SetEditHTML(bool value) { fEditHTML = value; }
    int CountMode() const { return fCountMode; }
    void SetCountMode(int value);
    QString CleanPlainText() const;
    void ApplyMemoFontSize(int size);
    void SetShowSpecialChars(bool show);
    // The text editors' line wrapping and macro colouring (the view options).
    void SetWordWrap(bool wrap);
    void SetSyntaxHighlighting(bool on);

    void ShowContent();
    void UpdateCharCount();

    // Conversions and the picture and link commands.
    void PlainActExecute();
    void RTFActExecute();
    void HTMLActExecute();
    void WordActExecute();
    // The document page: edit in the word processor, take a save made there,
    // load a document file, fit the page picture to the window or show it 1:1.
    void EditOLE();
    bool OLEEditing() const;
    void SaveOLE();
    void Loadfromfile1Click();
    void SetDocumentFit(bool fit);
    bool DocumentFit() const { return fDocumentFit; }
    // The page picture shown (null while none is ready).
    QImage DocumentPreview() const { return fPreview; }
    void BrowseBtnClick();
    void Changetoabitmapfilelink1Click();
    void ImportImgItemClick();
    void ImportTextItemClick();
    void ImportDocItemClick();

    // Macro insertion in the plain memo and the rich and HTML views.
    void InsertMacroText(const QString& text) override;
    void InsertText(const QString& text);
    void InsertAutotext(const QString& autotext, bool isFolder);
    // Over the HTML view: a link's target, or a picture's source and what a double click does.
    QString HtmlHintAt(const QPoint& pos) const;
    int LastSelStart = 0;

    void PhrasePopupPopup();

    // The new-phrase wizard's balloons (while the wizard hint is on).
    void ShowNewPhraseWizard() { NewPhraseWizStep(0); }
    void NewPhraseWizStep(int step);
    // Files dropped into the phrase: the caret goes to charPos and a balloon points there.
    void ShowDropBubble(int charPos);
    // Drops on the plain text that the program takes itself, with the caret
    // at the drop point; unset or refused, the text edit's own handling.
    std::function<bool(const QMimeData* data)> OnMemoDragOver;
    std::function<Qt::DropAction(const QMimeData* data)> OnMemoDrop;

protected:
    bool Accepts(const TCustomVdkData* data) const override;
    void SaveOwn() override;
    void TranslateOwn() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool MemoPageShown() const override;
    bool MemoEditable() const override { return DoEnabled; }
    void MemoTabOut() override { focusNextChild(); }

private:
    void SaveContent();
    void ShowPicture();
    void LoadPage();
    void UpdateActionVisibility();
    void ContentChanged();
    void DescriptionTyped();
    void SelectDescriptionCopy();
    // The plain text a conversion to another format takes.
    QString TextToConvert();
    bool Confirmed() const;
    // Stores the values and the new mode and shows the phrase again.
    void FinishConversion(const QString& plain, const QString& rtf, const QString& html, int mode, QWidget* focus);
    bool CanConvert() const;
    // The HTML of the browser or source page, in the stored form; the document's text.
    QString HtmlOfPage(QString* plain) const;
    void EditAction(int which);
    void ShowDocument();
    void ApplyPreview();
    void DocumentSaved(TVdkPhrase* phrase, const QByteArray& document);
    void DocumentMessage(const QString& text) const;
    // The document's text, RTF and HTML (stored form) as the word processor
    // gives them; false after telling the user why.
    bool DocumentContent(QString& plain, QString& rtf, QString& html);

    int fViewMode = 0;
    bool fShowHTMLSource = false;
    bool fEditHTML = true;
    bool fWasNew = false;
    // The text's first visit after the description was copied into it has taken place.
    bool fCopySelected = false;
    bool fSkipTextChange = false;
    bool fContentEdited = false;
    // The plain page's text as it was shown: an unedited page writes nothing.
    QString fShownPlain;
    int fCountMode = 0;
    int fMemoFontSize = 10;
    QString fPageCaption;
    bool fDocumentFit = true;
    QImage fPreview;
    QByteArray fPreviewHash;
    std::unique_ptr<TDocumentEditSession> fEditSession;
    TVdkPhrase* fEditedPhrase = nullptr;
    bool fConverting = false;
    std::unique_ptr<TDefaultPhraseFrameHost> fDefaultHost;
};
