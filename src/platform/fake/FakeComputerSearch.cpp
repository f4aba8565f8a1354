/*
 * Plays a computer search by storing the two callbacks given to Start and calling them when the
 * test calls Report or End. Each instance enters a shared list on construction, through which the
 * test reaches the searches the program made.
 */
#include "platform/fake/FakeComputerSearch.h"

namespace vdk {

QList<TFakeComputerSearch*>& TFakeComputerSearch::Live()
{
    static QList<TFakeComputerSearch*> live;
    return live;
}

TFakeComputerSearch::TScope::TScope()
    : fPrevious(SetComputerSearchMaker([] { return std::make_unique<TFakeComputerSearch>(); }))
{
}

TFakeComputerSearch::TScope::~TScope()
{
    SetComputerSearchMaker(std::move(fPrevious));
    // This empties the list without deleting the searches; one that outlives the scope finds
    // nothing to remove in its destructor.
    Live().clear();
}

TFakeComputerSearch::TFakeComputerSearch()
{
    Live().append(this);
}

TFakeComputerSearch::~TFakeComputerSearch()
{
    Live().removeAll(this);
}

void TFakeComputerSearch::Start(TFound found, std::function<void()> finished)
{
    fStarted = true;
    fFound = std::move(found);
    fFinished = std::move(finished);
}

void TFakeComputerSearch::Report(const QString& name, const QString& ip)
{
    if (fFound)
        fFound(name, ip);
}

void TFakeComputerSearch::End()
{
    if (fFinished)
        fFinished();
}

} // namespace vdk
