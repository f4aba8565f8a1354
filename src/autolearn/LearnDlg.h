// "Learn text": the sentences collected from a source, filtered by length,
// usage and first character, for the user to confirm before they are learned.
#pragma once

#include "autolearn/LearnText.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace vdk {

class TLearnDlg : public QDialog {
public:
    explicit TLearnDlg(QWidget* parent = nullptr);

    TSentenceCollector Collector;

    // Splits the text into the list (mail bodies are filtered first); false when cancelled.
    bool Collect(const QString& text, bool fromMail, const std::function<bool(int percent)>& progress = {});
    // The bodies of sent mails, each filtered on its own.
    bool CollectMail(const QStringList& bodies, const std::function<bool(int percent)>& progress = {});
    void ClearFilter();
    // The sentences the user keeps, as listed.
    QList<TCollectedSentence> Chosen() const { return Collector.Enabled(); }
    // Reads the filter controls and lists what passes.
    void ApplyFilter(bool recheck);

    QSpinBox* MinLenEdit;
    QLabel* MinCountLbl;
    QSpinBox* MinCountEdit;
    QCheckBox* SentenceLetterCheck;
    QCheckBox* SentenceBigCheck;
    QCheckBox* SentenceNumCheck;
    QCheckBox* SentenceSpecCheck;
    QTreeWidget* FilterList;
    QLabel* CountLbl;
    QPushButton* OkBtn;
    QTimer FilterTimer;

    void accept() override;

private:
    bool Split(const QString& text, bool fromMail, const std::function<bool(int percent)>& progress);
    void FillList();
    void UpdateControls();
    void SortBy(int column);

    bool fSettingFilter = false;
    int fSortColumn = 0;
    bool fAscending = true;
};

} // namespace vdk
