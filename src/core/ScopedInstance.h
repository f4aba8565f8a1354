// Points a program-wide accessor (translator, logger, dialog service, hotkey
// registry, ...) at another instance for a scope and puts the previous one back
// at its end: TScopedInstance logger(SetDebugLog, &myLogger);
#pragma once

#include <type_traits>

namespace vdk {

template <class T>
class [[nodiscard]] TScopedInstance {
public:
    using TSetter = T* (*)(T*);

    TScopedInstance(TSetter set, std::type_identity_t<T>* instance) : fSet(set), fPrevious(set(instance)) {}
    ~TScopedInstance() { fSet(fPrevious); }
    TScopedInstance(const TScopedInstance&) = delete;
    TScopedInstance& operator=(const TScopedInstance&) = delete;

    T* Previous() const { return fPrevious; }

private:
    TSetter fSet;
    T* fPrevious;
};

template <class T>
TScopedInstance(T* (*)(T*), std::type_identity_t<T>*) -> TScopedInstance<T>;

} // namespace vdk
