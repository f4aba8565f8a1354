// The characters allowed before or after an abbreviation as the user edits
// them: the ones without a visible glyph are shown as bracketed names
// ("[Tab]", "[Space]"), while the setting keeps its own "#9"-style codes.
#pragma once

#include <QLineEdit>

namespace vdkopt {

// The shown form of a stored list, and back; each is the other's inverse.
QString CharListShown(const QString& stored);
QString CharListStored(const QString& shown);

} // namespace vdkopt

class TCharListEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TCharListEdit(QWidget* parent = nullptr);
    void SetStoredForm(const QString& stored) { setText(vdkopt::CharListShown(stored)); }
    QString StoredForm() const { return vdkopt::CharListStored(text()); }
};
