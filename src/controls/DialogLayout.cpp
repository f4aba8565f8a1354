#include "controls/DialogLayout.h"

namespace vdkctl {

int Scaled(const QWidget* widget, int px)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return px * (dpi > 0 ? dpi : 96) / 96;
}

int PlaceAt(QWidget* widget, int left, int top, int width)
{
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    if (height <= 0)
        height = widget->sizeHint().height();
    widget->setGeometry(left, top, width, height);
    return top + height;
}

} // namespace vdkctl

#include "controls/ControlTexts.h"
#include "controls/FormTranslator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vdkctl {

void ApplyTags(QWidget* root)
{
    TranslateForm(root);
}

QPushButton* AddDialogButton(QDialog* dialog, const char* objectName, int modalResult)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    button->resize(Scaled(dialog, 75), Scaled(dialog, 25));
    if (modalResult != 0)
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, modalResult] { dialog->done(modalResult); });
    return button;
}

void PlaceButtonRow(const QList<QPushButton*>& buttons, int left, int top)
{
    int x = left;
    for (QPushButton* button : buttons) {
        button->move(x, top);
        x += button->width() + (button->parentWidget() ? Scaled(button->parentWidget(), 6) : 6);
    }
}

} // namespace vdkctl

#include "core/TextHelpers.h"

namespace vdkctl {
QString ShortFileName(const QString& fileName, int maxLen)
{
    if (fileName.length() <= maxLen)
        return fileName;
    return vdk::ShortenText(fileName, maxLen, 8, 6, QStringLiteral("/\\"));
}
} // namespace vdkctl
