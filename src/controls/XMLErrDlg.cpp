/*
 * Asks what to do about a damaged file, after trying to set a copy of it aside. AskXMLError runs
 * KeepDamagedCopy first, then shows TXMLErrDlg and returns the modal result.
 */
#include "controls/XMLErrDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

TXMLErrDlg::TXMLErrDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("XMLErrDlg"));
    setWindowTitle(Translator().TranslateStr(825));
    MsgLbl = vdkctl::MakeLabel(this, "MsgLbl", 0, true);
    ReadOnlyBtn = vdkctl::AddDialogButton(this, "ReadOnlyBtn", vdkdlg::mrOk);
    ReadOnlyBtn->setProperty("vdkTag", 914);
    RestoreBtn = vdkctl::AddDialogButton(this, "RestoreBtn", vdkdlg::mrYes);
    RestoreBtn->setProperty("vdkTag", 915);
    RestoreBtn->setDefault(true);
    IgnoreBtn = vdkctl::AddDialogButton(this, "IgnoreBtn", vdkdlg::mrIgnore);
    IgnoreBtn->setProperty("vdkTag", 916);
    vdkctl::ApplyTags(this);
    fBody = new QVBoxLayout(this);
    fButtons = vdkctl::ButtonBox(this, {{ReadOnlyBtn, QDialogButtonBox::AcceptRole},
                                        {RestoreBtn, QDialogButtonBox::YesRole},
                                        {IgnoreBtn, QDialogButtonBox::RejectRole}});
    Arrange();
}

// Runs again on each show, since the message is set after the constructor has already arranged the
// window once.
void TXMLErrDlg::Arrange()
{
    const int m = vdkctl::Scaled(this, 12);
    fBody->setContentsMargins(m, m, m, m);
    vdkctl::FillRows(fBody, {{MsgLbl, 0, m}, {fButtons, vdkctl::Scaled(this, 40) - ReadOnlyBtn->sizeHint().height() - m}});
    vdkctl::FitFixed(this, fBody, vdkctl::Scaled(this, 420));
}

void TXMLErrDlg::showEvent(QShowEvent* event)
{
    Arrange();
    QDialog::showEvent(event);
    RestoreBtn->setFocus();
    raise();
    activateWindow();
}

void TXMLErrDlg::reject()
{
    // QDialog's own reject would end with Rejected; this gives Escape the same result as the
    // read-only button.
    done(vdkdlg::mrOk);
}

QString KeepDamagedCopy(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return {};
    QString copy = fileName + QStringLiteral(".damaged");
    // Earlier copies are never overwritten: with "a.xml.damaged" and "a.xml.damaged-2" present,
    // the new one becomes "a.xml.damaged-3".
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = fileName + QStringLiteral(".damaged-%1").arg(n);
    if (!QFile::copy(fileName, copy))
        return {};
    // QFile::copy takes over the source's permissions. The copy is narrowed to reading and writing
    // by its owner.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

int AskXMLError(const QString& message, const QString& fileName)
{
    // The result is not looked at, so the question is asked even if no copy could be made.
    KeepDamagedCopy(fileName);
    TXMLErrDlg dialog;
    dialog.MsgLbl->setText(message);
    return DialogService().ExecDialog(&dialog);
}
