/*
 * Puts a dash item into phrase menus and round-trips it through the XML format. GenXMLNode wraps
 * the base class's tags in a separator element, and OnDataTag reacts to that element's tag before
 * the base class sees it.
 */
#include "data/VdkSeparator.h"

#include "core/PhraseXMLWriter.h"
#include "controls/ExMenuItem.h"
#include "data/DataSettings.h"
#include "data/PopupLayout.h"

TVdkSeparator::TVdkSeparator(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                             const QString& nDesc, const QString& nOwner)
    : TCustomVdkData(vdkdt::Separator, pMain, pFile, pData, nDesc, nOwner)
{
}

TExMenuItem* TVdkSeparator::GenMenuItem(bool showAds)
{
    return NewExMenuItem(showAds ? 0 : vdkdata::PopupColumns().DescColumn, QStringLiteral("-"), false, false, true,
                         vdkcolor::clMenu, nullptr, nullptr, nullptr, nullptr);
}

void TVdkSeparator::UpdatePopupItem(TExMenuItem* item, bool)
{
    if (item)
        item->SetMenuText(QStringLiteral("-"));
}

QString TVdkSeparator::GenXMLNode(bool IncludePermissions)
{
    ReadContent();
    return QStringLiteral("<separator>") + TCustomVdkData::GenXMLNode(IncludePermissions)
           + WriteXMLTag(QStringLiteral("separator"), QString(), false, true);
}

void TVdkSeparator::OnDataTag(const QString& TagName, const QString& TagText)
{
    if (TagName == u"separator") {
        UpdateVisuals();
        // During an import the item is also marked modified and reported as changed; otherwise the
        // tag only refreshes the visuals. The base class gets the tag either way.
        if (vdkdata::DataFlags().Importing) {
            DataModified = true;
            NoticeChanged();
        }
    }
    TCustomVdkData::OnDataTag(TagName, TagText);
}
