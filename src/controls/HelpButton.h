// The Help button of the program's dialogs: asks the help system for its keyword.
#pragma once

#include <QPushButton>
#include <functional>

class THelpButton : public QPushButton {
    Q_OBJECT
public:
    explicit THelpButton(QWidget* parent = nullptr);
    QString HelpKeyword;

    // The application's help system, set by the main window; no handler: nothing happens.
    using THelpHandler = std::function<void(const QString& keyword)>;
    static void SetHelpHandler(THelpHandler handler);
    // Asks the help system for a keyword, as a click on a help button does.
    static void RequestHelp(const QString& keyword);
};
