// A text field that is empty for nearly every node of a large library: one
// pointer wide, the string held apart only while it is not empty.
#pragma once

#include <QString>
#include <memory>

class TSparseText {
public:
    TSparseText() = default;
    TSparseText(const QString& value) { *this = value; }
    TSparseText(const TSparseText& other) : TSparseText(other.Get()) {}
    TSparseText(TSparseText&&) noexcept = default;
    TSparseText& operator=(TSparseText&&) noexcept = default;
    TSparseText& operator=(const TSparseText& other)
    {
        if (this != &other)
            *this = other.Get();
        return *this;
    }
    TSparseText& operator=(const QString& value)
    {
        if (value.isEmpty())
            fText.reset();
        else if (fText)
            *fText = value;
        else
            fText = std::make_unique<QString>(value);
        return *this;
    }

    // The text; a shared empty one when there is none.
    const QString& Get() const { return fText ? *fText : Empty(); }
    operator const QString&() const { return Get(); }
    bool isEmpty() const { return !fText; }
    void clear() { fText.reset(); }

private:
    static const QString& Empty()
    {
        static const QString empty;
        return empty;
    }
    std::unique_ptr<QString> fText;
};
