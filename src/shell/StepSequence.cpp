/*
 * Runs queued callables one after another and turns whatever a step throws into a message, so that
 * Run can go on and count the failures.
 */
#include "shell/StepSequence.h"

#include "core/Exception.h"

#include <exception>

void TStepSequence::Add(const QString& name, std::function<void()> step)
{
    fSteps.push_back({name, std::move(step)});
}

int TStepSequence::Run()
{
    int failed = 0;
    for (const TStep& step : fSteps) {
        QString message;
        try {
            step.Run();
            continue;
        } catch (const EVdkException& e) {
            message = e.Message();
        } catch (const std::exception& e) {
            message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            message = QStringLiteral("unknown error");
        }
        ++failed;
        // The handler runs outside the guard and must not throw itself.
        if (OnFailure)
            OnFailure(step.Name, message);
    }
    return failed;
}
