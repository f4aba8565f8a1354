#include "core/Translator.h"

#include "core/Logger.h"
#include "lang/LangTexts.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <QVariant>
#include <atomic>
#include <exception>
#include <limits>

namespace {

const QString kHintMark = QStringLiteral("{HINT}");
const QString kAppName = QStringLiteral("%appname%");
const QString kReadError = QStringLiteral("Error reading from language DLL.");

class TBuiltinLanguageLibrary : public TLanguageLibrary {
public:
    QString String(qint64 id) const override
    {
        if (id == 0)
            return QStringLiteral("English|0:9;");
        if (id < 0 || id > std::numeric_limits<int>::max())
            return {};
        return vdklang::Text(int(id));
    }
};

std::mutex gAppTitleLock;
QString gAppTitle = QStringLiteral("Vondraskellin");

bool OnMainThread()
{
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A decimal integer, as the language list writes its bases and numbers.
bool ParseDecimal(const QString& text, int& value)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

std::shared_ptr<const TLanguageLibrary> BuiltinLanguageLibrary()
{
    static const auto library = std::make_shared<const TBuiltinLanguageLibrary>();
    return library;
}

TFTLanguage::TFTLanguage(std::shared_ptr<const TLanguageLibrary> source)
    : fState(std::make_shared<const State>())
{
    if (source)
        SetSource(std::move(source));
}

void TFTLanguage::SetSource(std::shared_ptr<const TLanguageLibrary> source)
{
    auto state = std::make_shared<State>();
    state->source = std::move(source);
    if (!state->source) {
        Publish(state);
        ReportError(QStringLiteral("Source Dll not Found!"));
        return;
    }

    QString list;
    try {
        list = state->source->String(0).left(MaxTextLength);
    } catch (const std::exception&) {
        Publish(state);
        ReportError(kReadError);
        return;
    }

    // Each entry is Name|Base:Number; taken by the first "|", ":" and ";" left.
    QStringList badBases;
    QString rest = list;
    for (;;) {
        const auto bar = rest.indexOf(QLatin1Char('|'));
        const auto colon = rest.indexOf(QLatin1Char(':'));
        const auto semi = rest.indexOf(QLatin1Char(';'));
        if (bar < 0 || colon < 0 || semi < 0)
            break;
        Language lang;
        lang.name = rest.left(bar);
        if (!ParseDecimal(rest.mid(bar + 1, std::max<qsizetype>(0, colon - bar - 1)), lang.base)) {
            lang.base = 0;
            badBases << lang.name;
        }
        if (!ParseDecimal(rest.mid(colon + 1, std::max<qsizetype>(0, semi - colon - 1)), lang.number))
            lang.number = 9;
        state->languages.push_back(lang);
        rest.remove(0, semi + 1);
    }
    state->current = list.isEmpty() ? -1 : 0;
    if (state->languages.empty())
        state->current = -1;
    Publish(state);
    for (qsizetype i = 0; i < badBases.size(); ++i)
        ReportError(QStringLiteral("Error reading languages."));
}

std::shared_ptr<const TLanguageLibrary> TFTLanguage::Source() const
{
    return Snapshot()->source;
}

int TFTLanguage::LanguageCount() const
{
    return int(Snapshot()->languages.size());
}

QString TFTLanguage::LanguageById(int index) const
{
    const auto state = Snapshot();
    if (index < 0 || index >= int(state->languages.size()))
        return {};
    return state->languages[size_t(index)].name;
}

int TFTLanguage::IndexOfLangID(int langId) const
{
    const auto state = Snapshot();
    for (size_t i = 0; i < state->languages.size(); ++i)
        if (state->languages[i].number == langId)
            return int(i);
    return -1;
}

int TFTLanguage::CurrentLanguage() const
{
    return Snapshot()->current;
}

void TFTLanguage::SetCurrentLanguage(int index)
{
    const auto state = Snapshot();
    if (index < 0 || index >= int(state->languages.size()))
        return;
    auto next = std::make_shared<State>(*state);
    next->current = index;
    Publish(next);
}

QString TFTLanguage::CurLanguageName() const
{
    const auto state = Snapshot();
    return state->current < 0 ? QString() : state->languages[size_t(state->current)].name;
}

int TFTLanguage::CurLanguageID() const
{
    const auto state = Snapshot();
    return state->current < 0 ? 9 : state->languages[size_t(state->current)].number;
}

QString TFTLanguage::CurLanguageIDStr() const
{
    return QStringLiteral("%1").arg(uint(CurLanguageID()), 2, 16, QLatin1Char('0')).toUpper();
}

QString TFTLanguage::TranslateStr(int Id) const
{
    const auto state = Snapshot();
    if (Id < 0 || state->current < 0)
        return {};
    try {
        return Resolve(ReadText(*state, Id));
    } catch (const std::exception&) {
        ReportError(kReadError);
        return {};
    }
}

QString TFTLanguage::GetCaption(int Index, const QString& OldCaption) const
{
    QString caption;
    try {
        caption = CaptionOf(*Snapshot(), Index);
    } catch (const std::exception&) {
        ReportError(kReadError);
    }
    return caption.isEmpty() ? OldCaption : caption;
}

QString TFTLanguage::CleanText(int Index) const
{
    try {
        return RemoveAccelerators(CaptionOf(*Snapshot(), Index));
    } catch (const std::exception&) {
        ReportError(kReadError);
        return {};
    }
}

QString TFTLanguage::ConvertLineBreaks(const QString& text)
{
    static const QString mark = QStringLiteral("#13");
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.mid(i, 3) == mark) {
            if (i > 0 && text[i - 1] == QLatin1Char('#'))
                out += QLatin1String("13"); // the "#" before it was copied already
            else
                out += QLatin1Char('\r');
            i += 3;
        } else {
            out += text[i++];
        }
    }
    return out;
}

QString TFTLanguage::DisplayText(const QString& text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QString TFTLanguage::RemoveAccelerators(const QString& text)
{
    QString out = text;
    for (qsizetype i = out.size() - 1; i >= 0; --i) {
        if (out[i] != QLatin1Char('&'))
            continue;
        out.remove(i, 1);
        if (i > 0 && out[i - 1] == QLatin1Char('&'))
            --i; // "&&": the remaining "&" is a literal one
    }
    return out;
}

std::shared_ptr<const TFTLanguage::State> TFTLanguage::Snapshot() const
{
    std::lock_guard lock(fLock);
    return fState;
}

void TFTLanguage::Publish(std::shared_ptr<const State> state)
{
    std::lock_guard lock(fLock);
    fState = std::move(state);
}

QString TFTLanguage::ReadText(const State& state, qint64 n)
{
    if (!state.source || state.current < 0 || n < 0)
        return {};
    const qint64 id = state.languages[size_t(state.current)].base + n;
    if (id < 0)
        return {};
    return state.source->String(id).left(MaxTextLength);
}

QString TFTLanguage::Resolve(const QString& text) const
{
    QString out = ConvertLineBreaks(text);
    if (out.contains(kAppName))
        out.replace(kAppName, AppTitle());
    return out;
}

QString TFTLanguage::CaptionOf(const State& state, int index) const
{
    if (index < 0)
        return {};
    QString text = ReadText(state, index);
    const auto hint = text.indexOf(kHintMark);
    if (hint >= 0)
        text.truncate(hint);
    return Resolve(text);
}

void TFTLanguage::ReportError(const QString& message) const
{
    DebugLog().Add(QStringLiteral("Translator: ") + message, true, TLogger::UI);
    if (OnError && OnMainThread())
        OnError(message);
}

void TFTLanguage::AddExclusion(QObject* Value)
{
    if (Value)
        fExclusions.append(QPointer<QObject>(Value));
}

bool TFTLanguage::IsExcluded(const QObject* object) const
{
    const auto listed = [this](const QObject* o) {
        for (const auto& p : fExclusions)
            if (p == o)
                return true;
        return false;
    };
    if (listed(object))
        return true;
    // Excluding a menu excludes everything in it, submenus included.
    if (qobject_cast<const QAction*>(object) || qobject_cast<const QMenu*>(object)) {
        for (const QObject* p = object->parent(); p; p = p->parent()) {
            if (!qobject_cast<const QMenu*>(p) && !qobject_cast<const QMenuBar*>(p))
                break;
            if (listed(p))
                return true;
        }
    }
    return false;
}

void TFTLanguage::Translate(QWidget* Target)
{
    const auto state = Snapshot();
    if (!Target || !state->source || state->current < 0)
        return;
    try {
        if (Target->isWindow() && !IsExcluded(Target)) {
            bool tagged = false;
            const int tag = Target->property(TagProperty).toInt(&tagged);
            if (tagged && tag != fNoTransTag && tag >= 0) {
                const QString caption = CaptionOf(*state, tag);
                if (!caption.isEmpty())
                    Target->setWindowTitle(DisplayText(caption));
            }
        }
        // Depth first in child order, as the widgets were made.
        std::function<void(QObject*)> walk = [&](QObject* parent) {
            for (QObject* child : parent->children()) {
                TranslateObject(*state, child);
                walk(child);
            }
        };
        walk(Target);
    } catch (const std::exception&) {
        ReportError(kReadError); // what was translated so far stays
    }
}

void TFTLanguage::TranslateObject(const State& state, QObject* object)
{
    auto* composite = dynamic_cast<TTranslatableComposite*>(object);
    int number = 0;
    if (composite) {
        number = composite->TranslationNumber();
    } else {
        const QVariant tag = object->property(TagProperty);
        if (!tag.isValid())
            return;
        bool ok = false;
        number = tag.toInt(&ok);
        if (!ok)
            return;
    }
    if (number == fNoTransTag || number < 0 || IsExcluded(object))
        return;

    const auto caption = [&](int n, const QString& old) {
        const QString text = CaptionOf(state, n);
        return text.isEmpty() ? old : DisplayText(text);
    };

    // A "{HINT}h" part names the text shown as the hint.
    QString hint;
    const QString raw = ReadText(state, number);
    const auto mark = raw.indexOf(kHintMark);
    if (mark >= 0) {
        bool ok = false;
        const int h = raw.mid(mark + kHintMark.size()).trimmed().toInt(&ok);
        if (ok && h >= 0)
            hint = DisplayText(Resolve(ReadText(state, h)));
    }

    auto* widget = qobject_cast<QWidget*>(object);
    if (composite && !hint.isEmpty()) {
        composite->SetTranslatedHint(hint);
    } else if (widget && !hint.isEmpty()) {
        widget->setToolTip(hint);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(object)) {
        slider->setToolTip(caption(number, slider->toolTip()));
        return;
    }

    if (composite) {
        composite->TranslateParts(*this);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(caption(number, action->text()));
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(caption(number, menu->title()));
    } else if (auto* line = qobject_cast<QLineEdit*>(object)) {
        line->setText(caption(number, line->text()));
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(caption(number, button->text()));
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        label->setText(caption(number, label->text()));
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(caption(number, group->title()));
        if (group->property(RadioGroupProperty).toBool()) {
            int i = 0;
            for (auto* radio : group->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
                radio->setText(caption(number + ++i, radio->text()));
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(object)) {
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, caption(number + i, tabs->tabText(i)));
    } else if (auto* bar = qobject_cast<QTabBar*>(object)) {
        for (int i = 0; i < bar->count(); ++i)
            bar->setTabText(i, caption(number + i, bar->tabText(i)));
    } else if (auto* list = qobject_cast<QListWidget*>(object)) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setText(caption(number + i, list->item(i)->text()));
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemText(i, caption(number + i, combo->itemText(i)));
    } else if (auto* table = qobject_cast<QTableWidget*>(object)) {
        // A list view: its column captions.
        for (int i = 0; i < table->columnCount(); ++i) {
            auto* item = table->horizontalHeaderItem(i);
            if (!item)
                table->setHorizontalHeaderItem(i, item = new QTableWidgetItem);
            item->setText(caption(number + i, item->text()));
        }
    } else if (auto* tree = qobject_cast<QTreeWidget*>(object)) {
        // A tree view: every node by its position in the whole tree, top to bottom.
        int index = 0;
        std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
            item->setText(0, caption(number + index++, item->text(0)));
            for (int c = 0; c < item->childCount(); ++c)
                visit(item->child(c));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            visit(tree->topLevelItem(i));
    } else if (auto* dialog = qobject_cast<QFileDialog*>(object)) {
        dialog->setWindowTitle(caption(number, dialog->windowTitle()));
    } else if (auto* header = qobject_cast<QHeaderView*>(object)) {
        if (auto* model = header->model()) {
            for (int i = 0; i < header->count(); ++i) {
                const QString old = model->headerData(i, header->orientation()).toString();
                model->setHeaderData(i, header->orientation(), caption(number + i, old));
            }
        }
    }
}

namespace {
std::atomic<TFTLanguage*> gTranslatorOverride{nullptr};
}

TFTLanguage& Translator()
{
    if (auto* t = gTranslatorOverride.load())
        return *t;
    static TFTLanguage builtin(BuiltinLanguageLibrary());
    return builtin;
}

TFTLanguage* SetTranslator(TFTLanguage* translator)
{
    return gTranslatorOverride.exchange(translator);
}

QString AppTitle()
{
    std::lock_guard lock(gAppTitleLock);
    return gAppTitle;
}

void SetAppTitle(const QString& title)
{
    std::lock_guard lock(gAppTitleLock);
    gAppTitle = title;
}
