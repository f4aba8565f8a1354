// The seam through which the database location dialog lists the computers of
// the local network. The Linux form browses the workstations that announce
// themselves by multicast DNS (through the Avahi daemon); where none runs the
// list stays empty and the user types the name. Tests use FakeComputerSearch.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace vdk {

class TComputerSearch {
public:
    // Name: what the user sees and a database location may name; IP: its IPv4
    // address text, empty when it did not resolve.
    using TFound = std::function<void(const QString& name, const QString& ip)>;
    virtual ~TComputerSearch() = default;
    // Starts the search; found hears of each computer once, finished once at
    // the end, both on the main thread and never after the object is gone.
    virtual void Start(TFound found, std::function<void()> finished) = 0;
};

using TComputerSearchMaker = std::function<std::unique_ptr<TComputerSearch>()>;
// A new search as the program makes them: the multicast DNS one unless a test set its own.
std::unique_ptr<TComputerSearch> NewComputerSearch();
// Empty goes back to the program's own; returns the maker set before.
TComputerSearchMaker SetComputerSearchMaker(TComputerSearchMaker maker);

} // namespace vdk
