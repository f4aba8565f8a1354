// A separator line of phrase menus and toolbars.
#pragma once

#include "data/CustomVdkData.h"

class TVdkSeparator : public TCustomVdkData {
public:
    TVdkSeparator(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                  const QString& nOwner);

    TExMenuItem* GenMenuItem(bool showAds) override;
    void UpdatePopupItem(TExMenuItem* item, bool showAds) override;
    QString GetMenuHint(TExMenuItem*) override { return QString(); }
    // Nothing is kept beyond the base class's data, which is why GenXMLNode adds only the
    // enclosing tags and the menu hint is empty for whatever item is passed.
    bool HasOwnContent() const override { return false; }
    QString GenXMLNode(bool IncludePermissions) override;
    void OnDataTag(const QString& TagName, const QString& TagText) override;
};
