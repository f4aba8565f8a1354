#include "controls/HelpButton.h"

namespace {
THelpButton::THelpHandler& Handler()
{
    static THelpButton::THelpHandler handler;
    return handler;
}
} // namespace

THelpButton::THelpButton(QWidget* parent) : QPushButton(parent)
{
    // Connected first, so the help request comes before the normal click handlers.
    connect(this, &QPushButton::clicked, this, [this] { RequestHelp(HelpKeyword); });
}

void THelpButton::RequestHelp(const QString& keyword)
{
    if (Handler())
        Handler()(keyword);
}

void THelpButton::SetHelpHandler(THelpHandler handler)
{
    Handler() = std::move(handler);
}
