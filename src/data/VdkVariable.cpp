/*
 * Keeps a counter whose current number is inserted as text and then moved on by its step. AsText
 * and UpdateValue first offer the step to the file's row listener, and fall back to StepHere on
 * this copy when there is none or it declines. Both ways reach AfterStep, but only StepHere marks
 * the item modified. Values read from tags pass through the same setters, and so the same change
 * check, as edits.
 */
#include "data/VdkVariable.h"

#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "core/Translator.h"
#include "data/DataSettings.h"
#include "data/NodeRowListener.h"
#include "data/PopupLayout.h"
#include "data/RootServices.h"

#include <limits>

namespace {

// Parses in 64 bits, so 2147483648 is read correctly and then refused by the range test. Empty
// text fails too, and the message quotes at most 24 characters of the input.
qint32 ParseInt32(const QString& tag, const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw EVdkDataError(QStringLiteral("The %1 \"%2\" is not a 32-bit whole number").arg(tag, text.trimmed().left(24)));
    return static_cast<qint32>(v);
}

} // namespace

TVdkVariable::TVdkVariable(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                           const QString& nDesc, const QString& nOwner)
    : TCustomVdkPhrase(vdkdt::Variable, pMain, pFile, pData, nDesc, nOwner)
{
}

qint32 TVdkVariable::Value()
{
    ReadContent();
    return fValue;
}

void TVdkVariable::SetValue(qint32 value)
{
    if (value == fValue || !CheckCanChange(false, false))
        return;
    fValue = value;
    DoModified();
}

qint32 TVdkVariable::Increment()
{
    ReadContent();
    return fIncrement;
}

void TVdkVariable::SetIncrement(qint32 value)
{
    if (value == fIncrement || !CheckCanChange(false, false))
        return;
    fIncrement = value;
    DoModified();
}

// With a step of 5 and an answer of 15, reserved becomes 10 and fValue 15. The subtraction runs in
// 64 bits so that it cannot overflow midway. On false, neither is touched.
bool TVdkVariable::TakeStepInStore(qint32& reserved)
{
    INodeRowListener* store = RowListener();
    qint32 newValue = 0;
    if (!store || !store->IncrementCounter(*this, fIncrement, newValue))
        return false;
    // The database answers with the value after the step: the one before it is ours.
    reserved = static_cast<qint32>(static_cast<qint64>(newValue) - fIncrement);
    fValue = newValue;
    return true;
}

void TVdkVariable::AfterStep()
{
    if (TVdkRootServices* root = Root(); root && root->Events().OnDataUpdated)
        root->Events().OnDataUpdated(this);
}

void TVdkVariable::UpdateValue()
{
    if (fIncrement == 0)
        return;
    qint32 reserved = 0;
    if (TakeStepInStore(reserved)) {
        AfterStep();
        return;
    }
    StepHere();
}

void TVdkVariable::StepHere()
{
    qint32 sum = 0;
    // At 2147483647 with step 1 this raises before fValue is assigned.
    if (__builtin_add_overflow(fValue, fIncrement, &sum))
        throw EVdkDataError(QStringLiteral("Integer overflow: the counter cannot advance"));
    fValue = sum;
    AfterStep();
    DoModified();
}

QString TVdkVariable::AsText()
{
    ReadContent();
    qint32 reserved = 0;
    if (fIncrement != 0 && TakeStepInStore(reserved)) {
        AfterStep();
        return QString::number(reserved);
    }
    // The text is taken before the step: 7 with step 1 returns "7" and leaves 8. A step of 0
    // returns the same number each time and bypasses the store.
    const QString text = QString::number(fValue);
    if (fIncrement != 0)
        StepHere();
    return text;
}

QString TVdkVariable::GetMenuHint(TExMenuItem*)
{
    // Goes through Value, so showing a hint uses up no number as AsText would.
    return QString::number(Value());
}

QString TVdkVariable::DefaultDescription() const
{
    return Translator().TranslateStr(1006);
}

void TVdkVariable::Assign(TCustomVdkData* data)
{
    if (auto* v = dynamic_cast<TVdkVariable*>(data)) {
        SetValue(v->Value());
        SetIncrement(v->Increment());
    }
    TCustomVdkPhrase::Assign(data);
}

QString TVdkVariable::GenXMLNode(bool IncludePermissions)
{
    ReadContent();
    QString s = QStringLiteral("<variable>") + TVdkData::GenXMLNode(IncludePermissions);
    // Tags are left out for 0 and 1, the values a new counter starts with.
    if (fValue != 0)
        s += WriteXMLTag(QStringLiteral("value"), QString::number(fValue));
    if (fIncrement != 1)
        s += WriteXMLTag(QStringLiteral("increment"), QString::number(fIncrement));
    return s + WriteXMLTag(QStringLiteral("variable"), QString(), false, true);
}

void TVdkVariable::OnDataTag(const QString& TagName, const QString& TagText)
{
    if (TagName == u"value")
        SetValue(ParseInt32(TagName, TagText));
    else if (TagName == u"increment")
        SetIncrement(ParseInt32(TagName, TagText));
    else
        TVdkData::OnDataTag(TagName, TagText);
}
