/*
 * Turns a folder's access rights into a Yes or No answer, and builds the small form that collects
 * the user, group and domain for it. The form checks nothing itself: its button only accepts the
 * dialog, and the caller then reads the edits and passes their text to PermTestAnswer.
 */
#include "tree/PermTest.h"

#include "core/Translator.h"
#include "data/VdkPermissions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QString PermTestAnswer(const TVdkPermissions* permissions, TPermTestRight right, const QString& user,
                       const QString& domain, const QString& group)
{
    // Starts as granted, so a null pointer answers Yes without any check; with rights present,
    // only ruOK counts as granted.
    bool granted = true;
    if (permissions)
        granted = (right == TPermTestRight::Write ? permissions->CanWrite(user, domain, group, false)
                                                  : permissions->CanRead(user, domain, group, false))
                  == ruOK;
    return granted ? QStringLiteral("Yes") : QStringLiteral("No");
}

TPermTest::TPermTest(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PermTest"));
    setWindowTitle(Translator().TranslateStr(6521));
    auto* layout = new QVBoxLayout(this);
    const auto edit = [this, layout](const char* name, const QString& hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setPlaceholderText(hint);
        layout->addWidget(e);
        return e;
    };
    Edit1 = edit("Edit1", QStringLiteral("User"));
    Edit2 = edit("Edit2", QStringLiteral("Group"));
    Edit3 = edit("Edit3", QStringLiteral("Domain"));
    Button1 = new QPushButton(Translator().TranslateStr(1444), this);
    Button1->setProperty("vdkTag", 1444);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Enter pressed in one of the edits works like a click here.
    Button1->setDefault(true);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}
