// Parameter dialogs of the mail command (link, the program's own sender, the
// desktop mail program) and of the web-service commands.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace vdkmacro {

// The mail link: recipients, subject and body.
class TMailForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMailForm(QWidget* parent = nullptr) : TMailForm(0, parent) {}
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* ToEdit;
    QLineEdit* CCEdit;
    QLineEdit* BccEdit;
    QLineEdit* SubjEdit;
    QPlainTextEdit* BodyMemo;

protected:
    // kind 0: the link; 1: attachments and sending at once; 2: also an HTML message.
    TMailForm(int kind, QWidget* parent);
    QLineEdit* AttachEdit = nullptr;
    QCheckBox* SendCheck = nullptr;
    QCheckBox* HTMLCheck = nullptr;
    QPushButton* fOpenBtn = nullptr;
    void AddAttachmentFiles();
};

// A mail the program sends itself: attachments, and sending at once.
class TMailFormMAPI : public TMailForm {
    Q_OBJECT
public:
    explicit TMailFormMAPI(QWidget* parent = nullptr) : TMailForm(1, parent) {}
    QLineEdit* Attachments() { return AttachEdit; }
    QCheckBox* Send() { return SendCheck; }
    QPushButton* OpenBtn() { return fOpenBtn; }
    // Appends the files the user picks to the attachment field.
    void AddAttachments() { AddAttachmentFiles(); }

protected:
    TMailFormMAPI(int kind, QWidget* parent) : TMailForm(kind, parent) {}
};

// As the sender's dialog, with an HTML message.
class TMailFormOL : public TMailFormMAPI {
    Q_OBJECT
public:
    explicit TMailFormOL(QWidget* parent = nullptr) : TMailFormMAPI(2, parent) {}
    QCheckBox* Html() { return HTMLCheck; }
};

class TMacroDlgTwitter : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgTwitter(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* UsrEdit;
    QLineEdit* PassEdit;
    QPlainTextEdit* StatusMemo;
};

class TMacroDlgBitly : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgBitly(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* UsrEdit;
    QLineEdit* PassEdit;
    QPlainTextEdit* UrlMemo;
};

class TMacroDlgTranslate : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgTranslate(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* TextMemo;
    QComboBox* FromEdit; // item 0: no source language
    QComboBox* ToEdit;
};

} // namespace vdkmacro
