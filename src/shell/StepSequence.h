// An ordered list of start-up or shutdown steps. Each step runs in its own
// guard: a step that throws is reported and the steps after it still run, so
// one failing clean-up never skips the saves that follow it.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class TStepSequence {
public:
    // Called for a step that threw: its name and the exception's message.
    std::function<void(const QString& step, const QString& message)> OnFailure;

    void Add(const QString& name, std::function<void()> step);
    // Runs every step in order; the number of steps that failed.
    int Run();

private:
    struct TStep {
        QString Name;
        std::function<void()> Run;
    };
    std::vector<TStep> fSteps;
};
