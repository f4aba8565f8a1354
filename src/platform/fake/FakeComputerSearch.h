// A computer search that reports what the test hands it, when the test says.
#pragma once

#include "platform/ComputerSearch.h"

#include <QList>
#include <QPair>

namespace vdk {

class TFakeComputerSearch : public TComputerSearch {
public:
    // The searches the program made since the test installed the maker; a
    // search leaves the list when the program destroys it.
    static QList<TFakeComputerSearch*>& Live();
    // Installs a maker of fake searches; the destructor puts the previous one back.
    class TScope {
    public:
        TScope();
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TComputerSearchMaker fPrevious;
    };

    TFakeComputerSearch();
    ~TFakeComputerSearch() override;
    void Start(TFound found, std::function<void()> finished) override;
    bool Started() const { return fStarted; }
    void Report(const QString& name, const QString& ip);
    void End();

private:
    bool fStarted = false;
    TFound fFound;
    std::function<void()> fFinished;
};

} // namespace vdk
