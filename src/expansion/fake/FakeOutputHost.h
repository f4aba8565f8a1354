// The output's host for tests: waits take no time, the target and its program
// come from fields, and what auto-learn was given is recorded.
#pragma once

#include "expansion/PhraseOutput.h"

#include <QCoreApplication>
#include <QStringList>
#include <functional>

namespace vdk {

class TFakeOutputHost : public IOutputHost {
public:
    TWindowId Target = 0;
    QString Program;
    bool LearnActive = false;
    QStringList Learned;
    int SentencesFinished = 0;

    TWindowId WndBeforePopup() override { return Target; }
    QString TargetProgram(TWindowId) override { return Program; }
    QString WindowCaption(TWindowId) override { return {}; }
    bool AutoLearnActiveInApp(const QString&, const QString&) override { return LearnActive; }
    void LearnInsertedText(const QString& text) override { Learned << text; }
    void FinishAutoLearnSentence(bool) override { ++SentencesFinished; }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void Sleep(int) override {}
    // The insertion that takes back other programs' keys at a paste, as the engine's is.
    std::function<void()> OnBeforePasteKeys;
    void BeforePasteKeys() override
    {
        if (OnBeforePasteKeys)
            OnBeforePasteKeys();
    }
};

} // namespace vdk
